// The platform's fixed values for the page's os module. The host puts them,
// as a JSON object, in place of the string below.
(window.__SHELL_INTERNALS__ = window.__SHELL_INTERNALS__ || {}).os = Object.freeze("@VALUES@");
