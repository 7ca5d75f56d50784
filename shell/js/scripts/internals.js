// The page-side internals (the object of shell/js/src/internals.ts), run at
// document start before any of the page's scripts. The host puts the labels
// of the view, as JSON, in place of the two metadata strings, and true or
// false in place of the joinInPage string.
(() => {
  "use strict";
  // Present only in the application's own documents; taken off the window
  // before the page's scripts run.
  const channel = window.__SHELL_CHANNEL__;
  if (channel === undefined) return;
  delete window.__SHELL_CHANNEL__;
  const callbacks = new Map();
  let nextCallback = 1;
  const internals = {
    invoke(cmd, args = {}, options) {
      let body;
      if (args instanceof ArrayBuffer) body = new Uint8Array(args);
      else if (ArrayBuffer.isView(args)) body = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      else if (Array.isArray(args)) body = Uint8Array.from(args);
      else {
        try {
          body = JSON.stringify(args ?? {});
        } catch (e) {
          return Promise.reject(e);
        }
      }
      const headers = options && options.headers ? JSON.stringify(options.headers) : null;
      return channel.call(String(cmd), body, headers);
    },
    transformCallback(callback, once = false) {
      const id = nextCallback++;
      callbacks.set(
        id,
        once
          ? (payload) => {
              callbacks.delete(id);
              return callback(payload);
            }
          : callback,
      );
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    metadata: { windowLabel: "@WINDOW@", webviewLabel: "@WEBVIEW@" },
    path: { sep: "/", delimiter: ":", joinInPage: "@JOIN_IN_PAGE@" },
  };
  Object.defineProperty(window, "__SHELL_INTERNALS__", { value: internals, enumerable: false });
  Object.defineProperty(window, "__SHELL_CALLBACK__", {
    value: (id, payload) => {
      const cb = callbacks.get(id);
      if (cb) cb(payload);
    },
    enumerable: false,
  });
})();
