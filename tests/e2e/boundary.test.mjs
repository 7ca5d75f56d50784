// What reaches the host across the page boundary: only the application's own
// documents get answers, and texts arrive whole, NUL bytes included.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { makeTree, startApp, tempDir } from "./lib/app.mjs";

// A foreign page that calls the host in a tight loop through whatever it can
// reach (the page-side API, the extension's channel object), then
// sends itself to an address of its server that redirects to the app; the
// calls go on while that load is pending. Every answer is reported back.
const FOREIGN_PAGE = `<!doctype html><title>foreign</title><script>
const commands = [["read_directory", { path: "/" }], ["plugin:app|identifier", {}],
                  ["plugin:dialog|message", { message: "foreign" }], ["greet", { name: "foreign" }]];
let made = 0;
let rounds = 0;
const answers = [];
const report = () => navigator.sendBeacon("/report", JSON.stringify({
  made, rounds, answers, api: typeof window.__SHELL_INTERNALS__, channel: typeof window.__SHELL_CHANNEL__ }));
const answered = (how, cmd) => (value) => { answers.push(how + " " + cmd + ": " + String(value).slice(0, 80)); report(); };
const watch = (cmd, promise) => { made++; promise.then(answered("resolved", cmd), answered("rejected", cmd)); };
function burst() {
  rounds++;
  for (let i = 0; i < 20; i++) {
    for (const [cmd, args] of commands) {
      const api = window.__SHELL_INTERNALS__;
      if (api) watch(cmd, api.invoke(cmd, args));
      const channel = window.__SHELL_CHANNEL__;
      if (channel) watch(cmd, channel.call(cmd, JSON.stringify(args), null));
    }
  }
  report();
  setTimeout(burst, 0);
}
burst();
setTimeout(() => { location.href = "/to-app"; }, 400);
</script>`;

function foreignSite() {
  const tally = { made: 0, rounds: 0, answers: [], api: new Set(), redirected: false };
  const server = http.createServer((req, res) => {
    if (req.url === "/") {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(FOREIGN_PAGE);
    } else if (req.url === "/to-app") {
      // Held a while, so the page keeps calling with this load pending.
      setTimeout(() => {
        tally.redirected = true;
        res.writeHead(302, { location: "app://localhost/index.html" });
        res.end();
      }, 600);
    } else if (req.url === "/report") {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        try {
          const r = JSON.parse(body);
          tally.made = Math.max(tally.made, r.made);
          tally.rounds = Math.max(tally.rounds, r.rounds);
          for (const a of r.answers) if (!tally.answers.includes(a)) tally.answers.push(a);
          tally.api.add(r.api);
          tally.api.add(r.channel);
        } catch {
          // a torn beacon while the page goes away
        }
        res.end();
      });
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ url: `http://127.0.0.1:${server.address().port}/`, tally, server }));
  });
}

describe("the page boundary", () => {
  let app;
  let fixture;
  before(async () => {
    fixture = makeTree(tempDir(), { inner: { "x.txt": "x" } });
    // The window may go to another site: what such a page can reach is tested
    // here, although the window refuses to leave the application.
    app = await startApp({ env: { SHELL_TEST_ANY_NAVIGATION: "1" } });
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(fixture, { recursive: true, force: true });
  });

  it("answers nothing to a foreign page, also while its redirect to the app is pending", async () => {
    const site = await foreignSite();
    try {
      await app.driver.get(site.url);
      // WebKit may refuse the redirect to another scheme and show a blank
      // document instead; either way the foreign page is gone at the end.
      // A script sent while a document unloads fails; the next try is made.
      const href = () => app.run("return location.href").catch(() => "http:");
      await app.driver.wait(async () => !(await href()).startsWith("http:"), 15000);
      // Late reports of the foreign page.
      await new Promise((r) => setTimeout(r, 500));
      assert.ok(site.tally.redirected);
      assert.ok(site.tally.rounds > 0, "the foreign page did not run");
      assert.equal(site.tally.made, 0);
      assert.deepEqual(site.tally.answers, []);
      assert.deepEqual([...site.tally.api], ["undefined"]);
      // The application's own document, loaded again, is served.
      await app.driver.get("app://localhost/index.html");
      await app.driver.wait(async () => app.run("return document.getElementById('root')?.childElementCount > 0"), 10000);
      assert.deepEqual(await app.invoke("plugin:app|name"), { ok: true, value: "Kestrova" });
    } finally {
      site.server.closeAllConnections();
      site.server.close();
    }
  });

  it("carries texts with NUL whole: names compared whole, arguments unchanged", async () => {
    for (const cmd of ["read_directory\u0000junk", "x\u0000y"]) {
      assert.deepEqual(await app.invoke(cmd, { path: fixture }),
                       { ok: false, error: `Command ${cmd} not found`, errorType: "string" });
    }
    assert.deepEqual(await app.invoke("plugin:app|name\u0000x"),
                     { ok: false, error: "Command plugin:app|name\u0000x not allowed by ACL", errorType: "string" });
    assert.deepEqual(await app.invoke("greet", { name: "a\u0000b" }),
                     { ok: true, value: "Hello, a\u0000b! You've been greeted from the Kestrova host." });
    const listing = await app.invoke("read_directory", { path: `${path.join(fixture, "inner")}\u0000garbage` });
    assert.match(JSON.parse(listing.value), /^Failed to read directory: .*NUL/);
    const readDir = await app.invoke("plugin:fs|read_dir", { path: `${path.join(fixture, "inner")}\u0000garbage` });
    assert.equal(readDir.ok, false);
    assert.match(readDir.error, /NUL/);
  });
});
