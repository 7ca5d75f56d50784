// Makes the page's alert and confirm show the native message box; alert does
// not wait, confirm resolves to true for OK.
(function () {
  const invoke = (args) => window.__SHELL_INTERNALS__.invoke("plugin:dialog|message", args);
  window.alert = (message) => {
    invoke({ message: String(message) });
  };
  window.confirm = async (message) => (await invoke({ message: String(message), buttons: "OkCancel" })) === "Ok";
})();
