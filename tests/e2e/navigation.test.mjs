// The window's main frame stays on the application: every way a page has of
// leaving is refused before anything is asked of the other site, the page
// keeps its state, and the host serves no document that is not the
// application's own, whatever its web process claims.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { By } from "selenium-webdriver";

import { makeTree, sleep, startApp, tempDir } from "./lib/app.mjs";

const APP = "app://localhost/index.html";

// A site of another origin that counts what it is asked.
async function otherSite() {
  const site = { requests: [] };
  site.server = http.createServer((req, res) => {
    site.requests.push(`${req.method} ${req.url}`);
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<!doctype html><title>elsewhere</title><p>elsewhere</p>");
  });
  await new Promise((r) => site.server.listen(0, "127.0.0.1", r));
  site.url = `http://127.0.0.1:${site.server.address().port}/`;
  site.close = () => {
    site.server.closeAllConnections();
    return new Promise((r) => site.server.close(r));
  };
  return site;
}

const pageReady = (app) =>
  app.driver.wait(async () => (await app.run("return document.readyState").catch(() => "")) === "complete", 10000);

// An answer, or "unsettled" when none comes within a few seconds.
const answered = (app, cmd) => Promise.race([app.invoke(cmd), sleep(5000).then(() => "unsettled")]);

describe("the window's main frame", () => {
  let app;
  let site;
  let fixture;
  before(async () => {
    fixture = makeTree(tempDir(), { "kept.txt": "k" });
    site = await otherSite();
    app = await startApp({ args: [fixture] });
    await app.driver.wait(async () => app.run(`return document.querySelector(".file-panel > .status")
      ?.textContent.startsWith("Dirs:") && document.body.textContent.includes("kept.txt")`), 10000);
    await app.run("window.kept = 'this document'");
  });
  after(async () => {
    await app?.stop();
    await site?.close();
    fs.rmSync(fixture, { recursive: true, force: true });
  });

  // Each way of leaving, as the page would take it. `click` names an element
  // that a real click is made on; `then` are steps taken after it.
  const ways = [
    { way: "a location assignment", script: (url) => `location.href = ${JSON.stringify(url)};` },
    { way: "location.replace", script: (url) => `location.replace(${JSON.stringify(url)});` },
    {
      way: "a link clicked",
      script: (url) => `const a = document.createElement("a"); a.id = "away"; a.href = ${JSON.stringify(url)};
                        a.textContent = "away"; document.body.prepend(a);`,
      click: "away",
    },
    {
      way: "a form submitted",
      script: (url) => `const f = document.createElement("form"); f.method = "post"; f.action = ${JSON.stringify(url)};
                        f.innerHTML = '<input name="q" value="secret">'; document.body.append(f); f.submit();`,
    },
    {
      way: "a meta refresh",
      script: (url) => `const m = document.createElement("meta"); m.httpEquiv = "refresh";
                        m.content = "0;url=" + ${JSON.stringify(url)}; document.head.append(m);`,
    },
    {
      way: "Back and Forward",
      script: (url) => `history.pushState({}, "", "/pushed"); location.href = ${JSON.stringify(url)};`,
      then: ["history.back()", "history.forward()", "history.go(-2)"],
    },
  ];

  for (const { way, script, click, then = [] } of ways) {
    it(`stays on the application after ${way}`, async () => {
      const url = `${site.url}${encodeURIComponent(way)}`;
      await app.run(script(url));
      if (click) await app.driver.findElement(By.id(click)).click();
      // Time for the load that must not happen.
      await sleep(800);
      for (const step of then) {
        await app.run(step);
        await sleep(400);
      }
      assert.deepEqual(site.requests, []);
      const state = await app.run(`document.getElementById("away")?.remove();
        return { origin: location.origin, kept: window.kept,
                 status: document.querySelector(".file-panel > .status")?.textContent.slice(0, 5) };`);
      assert.deepEqual(state, { origin: "app://localhost", kept: "this document", status: "Dirs:" });
      assert.deepEqual(await app.invoke("plugin:app|name"), { ok: true, value: "Kestrova" });
    });
  }

  // Last: it loads the page anew.
  it("serves the document that Back and Forward show", async () => {
    await app.run("location.href = '/index.html?second'");
    await app.driver.wait(async () => (await app.run("return location.search").catch(() => "")) === "?second", 10000);
    await pageReady(app);
    for (const move of ["history.back()", "history.forward()"]) {
      const search = await app.run("return location.search");
      await app.run(move);
      await app.driver.wait(async () => (await app.run("return location.search").catch(() => search)) !== search, 10000);
      await pageReady(app);
      assert.deepEqual(await answered(app, "plugin:app|name"), { ok: true, value: "Kestrova" }, move);
    }
  });
});

describe("a document that is not the application's", () => {
  it("gets nothing served, though its web process claims the application's URL", async () => {
    const site = await otherSite();
    const record = path.join(tempDir(), "record.jsonl");
    // The window may go elsewhere, and the extension frames every document's
    // calls as the application's: a web process taken over by its page.
    const app = await startApp({
      env: { SHELL_TEST_ANY_NAVIGATION: "1", SHELL_TEST_FORGED_URL: APP, SHELL_TEST_RECORD: record },
    });
    try {
      await app.driver.get(site.url);
      await pageReady(app);
      const commands = [
        ["plugin:dialog|message", { message: "from elsewhere" }],
        ["plugin:opener|open_url", { url: "https://example.com/" }],
        ["plugin:app|name", {}],
        ["read_directory", { path: "/" }],
      ];
      const answers = await app.runAsync(
        `Promise.all(arguments[0].map(([cmd, args]) =>
           window.__SHELL_CHANNEL__.call(cmd, JSON.stringify(args), null).then((v) => "served " + v, (e) => e)))
         .then(done);`,
        commands,
      );
      assert.deepEqual(answers, commands.map(([cmd]) => `Command ${cmd} not allowed by ACL`));
      assert.equal(fs.existsSync(record), false, "a dialog or the opener was asked");
      // The application's own document, back in the window, is served.
      await app.driver.get(APP);
      await pageReady(app);
      assert.deepEqual(await app.invoke("plugin:app|name"), { ok: true, value: "Kestrova" });
    } finally {
      await app.stop();
      await site.close();
      fs.rmSync(path.dirname(record), { recursive: true, force: true });
    }
  });
});

describe("a document brought back from the page cache", () => {
  it("has its calls refused at once", async () => {
    const app = await startApp({ env: { SHELL_TEST_PAGE_CACHE: "1" } });
    try {
      // The driver's own moves return once the load is done. A script of the
      // driver's still running in a document as it goes into the cache never
      // answers (its time-out is suspended with the document), so nothing is
      // asked of the page while a move is under way.
      await app.driver.manage().setTimeouts({ pageLoad: 10000 });
      await app.run("window.kept = 'first'; addEventListener('pageshow', (e) => (window.restored = e.persisted));");
      await app.driver.navigate().to(`${APP}?second`);
      await app.driver.navigate().back();
      assert.deepEqual(
        await app.run("return { search: location.search, kept: window.kept, restored: window.restored }"),
        { search: "", kept: "first", restored: true },
        "Back did not bring the first document back from the page cache",
      );
      assert.deepEqual(await answered(app, "plugin:app|name"), {
        ok: false,
        error: "the call was not sent: its document is no longer the page's current one, and has no host channel",
        errorType: "string",
      });
    } finally {
      await app.stop();
    }
  });
});
