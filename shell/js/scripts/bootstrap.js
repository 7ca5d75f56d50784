// Run by the web-process extension in each of the application's documents,
// before any of the page's own scripts; its value is the function below,
// which the extension calls with its native send(cmd, body, headers).
// Defines the channel object that the shell's internals script takes (and
// removes from the window). send() gives the call's number, or a text when it
// refused the call before sending it. Returns the settle function through
// which answers reach the promises; settle(0, false, text) refuses every
// pending call, and a large text comes as its UTF-8 bytes for the page's
// decoder (several times faster than JavaScriptCore's own conversion of a
// GLib text).
//
// settle() is called from the extension's socket callback, not by WebCore,
// so WebCore runs no microtask checkpoint when it returns, and the awaiting
// code would wait for the event loop's next turn. WebCore does run one when
// a listener it invoked returns as the outermost script entry: each settle
// ends by dispatching an event to a private listener (with no listener,
// WebCore enters no script and runs none). Where page script is already on
// the stack (a loop nested in it), that entry is not the outermost and the
// microtasks wait for WebCore's own checkpoint, as they would anyway.
(function (send) {
  "use strict";
  const pending = new Map();
  const channel = Object.freeze({
    call(cmd, body, headers) {
      return new Promise((resolve, reject) => {
        const id = send(cmd, body, headers);
        if (typeof id === "string") reject(id);
        else pending.set(id, [resolve, reject]);
      });
    },
  });
  Object.defineProperty(window, "__SHELL_CHANNEL__", { value: channel, configurable: true, enumerable: false });
  const decoder = new TextDecoder();
  const checkpoint = new EventTarget();
  checkpoint.addEventListener("settled", () => {});
  return (id, ok, value, utf8) => {
    if (utf8) value = decoder.decode(value);
    if (id === 0) {
      for (const [, p] of pending) p[1](value);
      pending.clear();
    } else {
      const p = pending.get(id);
      if (p === undefined) return;
      pending.delete(id);
      p[ok ? 0 : 1](value);
    }
    checkpoint.dispatchEvent(new Event("settled"));
  };
});
