// The page's call channel: who gets it, what it carries, and what becomes of
// it when the document or the web process changes.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { sleep, startApp, tempDir } from "./lib/app.mjs";
import { childrenOf, webProcessesOf } from "../../bench/lib/proc.mjs";


// What a document can reach of the host: the shell's calling function and the
// channel object it is made from.
const reach = `return { invoke: typeof window.__SHELL_INTERNALS__?.invoke,
                        channel: typeof window.__SHELL_CHANNEL__,
                        handler: typeof window.webkit?.messageHandlers?.__shell_ipc };`;
const none = { invoke: "undefined", channel: "undefined", handler: "undefined" };

// The app's process and its web processes.
function webProcesses(app) {
  const host = childrenOf(app.driverPid).find((p) => p.comm === "kestrova");
  assert.ok(host, "the app's process is running");
  return { host: host.pid, web: webProcessesOf(host.pid) };
}

async function pageReady(app) {
  await app.driver.wait(async () => (await app.run("return document.readyState")) === "complete", 10000);
}

describe("call channel", () => {
  let app;
  let site;
  let siteUrl;
  before(async () => {
    // A page of another origin that looks for a way to the host as it loads.
    site = http.createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(`<!doctype html><title>foreign</title><script>
        window.seen = { invoke: typeof window.__SHELL_INTERNALS__?.invoke, channel: typeof window.__SHELL_CHANNEL__ };
      </script>`);
    });
    await new Promise((r) => site.listen(0, "127.0.0.1", r));
    siteUrl = `http://127.0.0.1:${site.address().port}/`;
    // The window may go to that page, which it would otherwise refuse.
    app = await startApp({ env: { SHELL_TEST_ANY_NAVIGATION: "1" } });
  });
  after(async () => {
    await app?.stop();
    site?.closeAllConnections();
    await new Promise((r) => site?.close(r));
  });

  it("gives the page no way around the extension's key", async () => {
    assert.deepEqual(await app.run(reach), { invoke: "function", channel: "undefined", handler: "undefined" });
    // Nothing the page can enumerate or print names the run key.
    const shown = await app.run(`return Object.getOwnPropertyNames(window).filter((n) => /SHELL/.test(n)).sort()
      .concat(String(window.__SHELL_INTERNALS__.invoke))`);
    assert.deepEqual(shown.slice(0, 2), ["__SHELL_CALLBACK__", "__SHELL_INTERNALS__"]);
    assert.doesNotMatch(shown[2], /[0-9a-f]{32}/);
  });

  it("gives a frame inside the application's page nothing", async () => {
    const inner = await app.runAsync(`
      const frame = document.createElement("iframe");
      frame.src = "/index.html";
      frame.onload = () => {
        const w = frame.contentWindow;
        done({ invoke: typeof w.__SHELL_INTERNALS__?.invoke, channel: typeof w.__SHELL_CHANNEL__,
               handler: typeof w.webkit?.messageHandlers?.__shell_ipc });
        frame.remove();
      };
      document.body.append(frame);`);
    assert.deepEqual(inner, none);
  });

  it("gives a remote document nothing, and the application's page its channel again after it", async () => {
    await app.driver.get(siteUrl);
    await pageReady(app);
    assert.deepEqual(await app.run("return window.seen"), { invoke: "undefined", channel: "undefined" });
    assert.deepEqual(await app.run(reach), none);

    await app.driver.get("app://localhost/index.html");
    await pageReady(app);
    assert.deepEqual(await app.invoke("plugin:app|name"), { ok: true, value: "Kestrova" });
  });

  it("serves a reloaded page on its new document, not the old one's calls", async () => {
    // A call still in flight when the document goes: its answer must not
    // reach the new document, whose own calls are answered.
    await app.run(`window.__SHELL_INTERNALS__.invoke("plugin:path|join", { paths: ["/a", "b"] }); location.reload();`);
    await sleep(200);
    await pageReady(app);
    assert.deepEqual(await app.invoke("plugin:path|join", { paths: ["/c", "d"] }), { ok: true, value: "/c/d" });
  });

  it("carries byte bodies as bytes", async () => {
    // The host's own command takes named arguments: a byte body is refused
    // as such, which shows it arrived as bytes.
    const sent = await app.runAsync(`
      window.__SHELL_INTERNALS__.invoke("read_directory", new Uint8Array([1, 2, 255])).then(
        (v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`);
    assert.equal(sent.ok, false);
    assert.match(sent.e, /the IPC call used a bytes payload/);
  });

  // Last: the automation session ends with the page's process.
  it("outlives a web process killed mid-call", async () => {
    const before = webProcesses(app);
    assert.ok(before.web.length >= 1);
    await app.run(`const I = window.__SHELL_INTERNALS__;
      (async () => { for (;;) await I.invoke("plugin:path|join", { paths: ["/a", "b"] }); })();`);
    await sleep(100);
    for (const p of before.web) process.kill(p.pid, "SIGKILL");
    await sleep(1000);
    assert.equal(webProcesses(app).host, before.host, "the host is still running");
    assert.doesNotMatch(app.output(), /AddressSanitizer|Segmentation fault|shell: a malformed call/);
    // The driver lost its session with the page and leaves the host behind.
    process.kill(before.host, "SIGTERM");
  });
});

describe("very large answers", () => {
  it("carries a listing of about 78 MiB whole", async () => {
    const dir = tempDir();
    // Names of control characters, each written as a six-character escape:
    // some 1,530 bytes a record, so few files make a large answer.
    const name = (i) => `${String(i).padStart(7, "0")}-${"\x01".repeat(242)}`;
    const count = 56000;
    for (let i = 0; i < count; i++) fs.closeSync(fs.openSync(path.join(dir, name(i)), "w"));
    const app = await startApp();
    try {
      await app.driver.manage().setTimeouts({ script: 120000 });
      const result = await app.runAsync(`
        const reply = await window.__SHELL_INTERNALS__.invoke("read_directory", { path: arguments[0] });
        const records = JSON.parse(reply);
        done({ type: typeof reply, length: reply.length, count: records.length,
               last: records.map((r) => r.name).sort().at(-1) });`, dir);
      assert.equal(result.type, "string");
      assert.ok(result.length > 78 * 1024 * 1024, String(result.length));
      assert.equal(result.count, count);
      assert.equal(result.last, name(count - 1));
    } finally {
      await app.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
