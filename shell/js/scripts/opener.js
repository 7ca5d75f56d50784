// Opens links in the default browser that the page would otherwise open in a
// new window (target _blank, or ctrl/shift held); other schemes stay with the
// web view.
(function () {
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const a = event.composedPath().find((el) => el instanceof HTMLAnchorElement);
    if (!a || !a.href) return;
    if (!(a.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    const url = new URL(a.href);
    if (["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) {
      event.preventDefault();
      window.__SHELL_INTERNALS__.invoke("plugin:opener|open_url", { url: url.toString() });
    }
  });
})();
