// Run by the web-process extension in each of the application's documents,
// before any of the page's own scripts; its value is the function below,
// which the extension calls with its native send(cmd, body, headers) and
// sendText(cmd, body).
// Defines the channel object that the shell's internals script takes (and
// removes from the window). send() gives the call's number, or a text when it
// refused the call before sending it; sendText() takes the common call, a
// JSON text without NUL or headers, as plain strings, which costs the
// extension no wrapper object for each value, and gives 0 when it sent
// nothing (send() then says why). Returns the settle function through
// which answers reach the promises: settle(call, value) answers call N when
// `call` is N, refuses it when -N, and refuses every pending call when 0 (one
// number, as each value the extension hands over costs it a wrapper object).
//
// settle() is called from the extension's socket callback, not by WebCore,
// so WebCore runs no microtask checkpoint when it returns, and the awaiting
// code would wait for the event loop's next turn. WebCore does run one when
// a listener it invoked returns as the outermost script entry: each settle
// ends by dispatching an event to a private listener (with no listener,
// WebCore enters no script and runs none). Where page script is already on
// the stack (a loop nested in it), that entry is not the outermost and the
// microtasks wait for WebCore's own checkpoint, as they would anyway.
(function (send, sendText) {
  "use strict";
  const pending = new Map();
  const channel = Object.freeze({
    call(cmd, body, headers) {
      return new Promise((resolve, reject) => {
        const plain = headers === null && typeof body === "string" && !cmd.includes("\0") && !body.includes("\0");
        let id = plain ? sendText(cmd, body) : 0;
        if (id === 0) id = headers === null ? send(cmd, body) : send(cmd, body, headers);
        if (typeof id === "string") reject(id);
        else pending.set(id, [resolve, reject]);
      });
    },
  });
  Object.defineProperty(window, "__SHELL_CHANNEL__", { value: channel, configurable: true, enumerable: false });
  const checkpoint = new EventTarget();
  checkpoint.addEventListener("settled", () => {});
  // One event, dispatched again each time an earlier dispatch of it has
  // ended (a settle from a loop nested in the listener's microtasks makes
  // its own).
  const settled = new Event("settled");
  return (call, value) => {
    if (call === 0) {
      for (const [, p] of pending) p[1](value);
      pending.clear();
    } else {
      const id = Math.abs(call);
      const p = pending.get(id);
      if (p === undefined) return;
      pending.delete(id);
      p[call > 0 ? 0 : 1](value);
    }
    checkpoint.dispatchEvent(settled.eventPhase === Event.NONE ? settled : new Event("settled"));
  };
});
