// The platform services as the page reaches them: the command line, the
// operating-system values, dialogs, the URL opener with its link handling, the
// HTTP client's scope and cookie file. Dialogs and the opener only record what
// they were asked (the build's test seam), so nothing is shown or launched.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { binary, makeTree, sleep, startApp, tempDir } from "./lib/app.mjs";

const identifier = "com.harrowdyne.kestrova";

function recorded(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

async function waitForRecords(file, count, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const lines = recorded(file);
    if (lines.length >= count) return lines;
    await sleep(50);
  }
  throw new Error(`expected ${count} recorded calls in ${file}, found ${JSON.stringify(recorded(file))}`);
}

const usage = "Usage: kestrova [left] [right]\n";
const helpText =
  "Kestrova - visually compare the contents of two directory trees\n\n" +
  usage +
  "\nArguments:\n  [left]   \n  [right]  \n\n" +
  "Options:\n  -h, --help     Print help\n  -V, --version  Print version\n";
const failure = (problem) =>
  `failed to parse arguments: error: ${problem}\n\n${usage}\nFor more information, try '--help'.\n`;
const none = { value: null, occurrences: 0 };
const given = (value) => ({ value, occurrences: 1 });

describe("command line", () => {
  const cases = [
    { args: [], reply: { ok: true, value: { args: { left: none, right: none }, subcommand: null } } },
    { args: ["/l"], reply: { ok: true, value: { args: { left: given("/l"), right: none }, subcommand: null } } },
    { args: ["./l", "r r"], reply: { ok: true, value: { args: { left: given("./l"), right: given("r r") }, subcommand: null } } },
    { args: ["a", "b", "c"], reply: { ok: false, error: failure("unexpected argument 'c' found"), errorType: "string" } },
    { args: ["--bogus"], reply: { ok: false, error: failure("unexpected argument '--bogus' found"), errorType: "string" } },
    { args: ["-h"], reply: { ok: true, value: { args: { help: given(helpText) }, subcommand: null } } },
    { args: ["/l", "--version"], reply: { ok: true, value: { args: { version: given(null) }, subcommand: null } } },
  ];
  for (const { args, reply } of cases) {
    it(`cli_matches for ${JSON.stringify(args)}`, async () => {
      const app = await startApp({ args });
      try {
        assert.deepEqual(await app.invoke("plugin:cli|cli_matches"), reply);
      } finally {
        await app.stop();
      }
    });
  }
});

describe("operating system", () => {
  let app;
  before(async () => {
    app = await startApp({ env: { LANG: "de_DE.UTF-8", LC_ALL: "", LC_MESSAGES: "" } });
  });
  after(async () => app?.stop());

  it("hands the page its values before the page runs", async () => {
    const release = fs.readFileSync("/etc/os-release", "utf8").match(/^VERSION_ID="?([^"\n]*)"?$/m);
    assert.deepEqual(await app.run("return window.__SHELL_INTERNALS__.os"), {
      eol: "\n",
      os_type: "linux",
      platform: "linux",
      family: "unix",
      version: release ? release[1] : "Unknown",
      arch: execFileSync("uname", ["-m"], { encoding: "utf8" }).trim(),
      exe_extension: "",
    });
  });

  it("answers the locale as a language tag", async () => {
    assert.deepEqual(await app.invoke("plugin:os|locale"), { ok: true, value: "de-DE" });
  });
});

describe("dialogs, opener and HTTP scope", () => {
  let app;
  let record;
  let fixture;
  before(async () => {
    fixture = makeTree(tempDir(), { "f.txt": "x", sub: {} });
    record = path.join(tempDir(), "calls.jsonl");
    app = await startApp({ env: { SHELL_TEST_RECORD: record, SHELL_TEST_OPEN_ANSWER: fixture } });
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(fixture, { recursive: true, force: true });
    fs.rmSync(path.dirname(record), { recursive: true, force: true });
  });
  const since = (start) => recorded(record).slice(start);

  it("alert returns at once and shows a message box", async () => {
    const start = recorded(record).length;
    assert.equal(await app.run("return window.alert('Hello there')"), null);
    const lines = await waitForRecords(record, start + 1);
    assert.deepEqual(lines.slice(start), [{ service: "dialog", command: "message", args: { message: "Hello there" } }]);
  });

  it("confirm resolves to true for OK, through an OK/Cancel box", async () => {
    const start = recorded(record).length;
    const result = await app.runAsync(`
      const answer = window.confirm("Proceed?");
      answer.then((value) => done({ promise: answer instanceof Promise, value }));`);
    assert.deepEqual(result, { promise: true, value: true });
    assert.deepEqual(since(start), [
      { service: "dialog", command: "message", args: { message: "Proceed?", buttons: "OkCancel" } },
    ]);
  });

  it("the directory picker answers the chosen path", async () => {
    const start = recorded(record).length;
    const reply = await app.invoke("plugin:dialog|open", { options: { directory: true, multiple: false } });
    assert.deepEqual(reply, { ok: true, value: fixture });
    assert.deepEqual(since(start), [
      { service: "dialog", command: "open", args: { options: { directory: true, multiple: false } } },
    ]);
  });

  it("open_url opens web addresses and refuses others", async () => {
    const start = recorded(record).length;
    const page = "https://www.harrowdyne.com/tools/Kestrova#download";
    assert.deepEqual(await app.invoke("plugin:opener|open_url", { url: page }), { ok: true, value: null });
    for (const url of ["file:///etc/passwd", "ftp://example.com/"]) {
      assert.deepEqual(await app.invoke("plugin:opener|open_url", { url }),
                       { ok: false, error: `Not allowed to open url ${url}`, errorType: "string" });
    }
    assert.deepEqual(since(start), [{ service: "opener", command: "open_url", args: { url: page } }]);
  });

  it("sends new-window clicks on web, mail and phone links to the opener", async () => {
    const start = recorded(record).length;
    const prevented = await app.run(`
      const results = {};
      // Runs after the opener's listener: notes its decision and keeps the web view where it is.
      const keep = (e) => { results[e.target.closest("a").id] = e.defaultPrevented; e.preventDefault(); };
      window.addEventListener("click", keep);
      const link = (id, href, target, inner) => {
        const a = document.createElement("a");
        a.id = id;
        a.href = href;
        if (target) a.target = target;
        if (inner) a.append(document.createElement("span"));
        document.body.append(a);
        return inner ? a.firstChild : a;
      };
      const click = (el, init = {}) =>
        el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, ...init }));
      click(link("blank", "https://example.com/blank", "_blank"));
      click(link("ftp", "ftp://example.com/f", "_blank"));
      click(link("plain", "https://example.com/plain"));
      click(link("ctrl", "https://example.com/ctrl"), { ctrlKey: true });
      click(link("shift", "mailto:someone@example.com"), { shiftKey: true });
      click(link("tel", "tel:+441234", "_blank"));
      click(link("middle", "https://example.com/middle", "_blank"), { button: 1 });
      click(link("meta", "https://example.com/meta", "_blank"), { metaKey: true });
      click(link("alt", "https://example.com/alt", "_blank"), { altKey: true });
      click(link("inner", "https://example.com/inner", "_blank", true));
      const cancelled = link("cancelled", "https://example.com/cancelled", "_blank");
      cancelled.addEventListener("click", (e) => e.preventDefault());
      click(cancelled);
      window.removeEventListener("click", keep);
      return results;`);
    assert.deepEqual(prevented, {
      blank: true, ftp: false, plain: false, ctrl: true, shift: true, tel: true,
      middle: false, meta: false, alt: false, inner: true, cancelled: true,
    });
    const lines = await waitForRecords(record, start + 5);
    await sleep(300);
    assert.deepEqual(since(start).map((l) => [l.command, l.args.url]), [
      ["open_url", "https://example.com/blank"],
      ["open_url", "https://example.com/ctrl"],
      ["open_url", "mailto:someone@example.com"],
      ["open_url", "tel:+441234"],
      ["open_url", "https://example.com/inner"],
    ]);
    assert.equal(lines.length, start + 5);
  });

  it("the HTTP client refuses URLs outside the maker's site", async () => {
    for (const url of ["https://example.com/", "https://www.harrowdyne.com.evil.example/", "http://www.harrowdyne.com/"]) {
      const config = encodeURIComponent(JSON.stringify({ method: "GET", url, headers: [] }));
      assert.deepEqual(await app.invoke("plugin:http|fetch", {}, { headers: { "client-config": config } }),
                       { ok: false, error: `url not allowed on the configured scope: ${url}`, errorType: "string" });
    }
  });

  it("lists a directory through the file-system service", async () => {
    const reply = await app.invoke("plugin:fs|read_dir", { path: fixture });
    assert.equal(reply.ok, true, reply.error);
    assert.deepEqual(reply.value.sort((a, b) => a.name.localeCompare(b.name)), [
      { name: "f.txt", isDirectory: false, isFile: true, isSymlink: false },
      { name: "sub", isDirectory: true, isFile: false, isSymlink: false },
    ]);
  });
});

describe("cookie file", () => {
  it("is created at start and written when the window closes", async () => {
    const app = await startApp();
    const file = path.join(app.home, ".cache", identifier, ".cookies");
    try {
      assert.equal(fs.readFileSync(file, "utf8"), "");
      await app.driver.close();
      const deadline = Date.now() + 5000;
      while (fs.readFileSync(file, "utf8") === "" && Date.now() < deadline) await sleep(50);
      assert.equal(fs.readFileSync(file, "utf8"), "[]");
    } finally {
      await app.stop();
    }
  });

  it("a blocked cache folder aborts the start with the service's failure", () => {
    const home = tempDir();
    try {
      fs.mkdirSync(path.join(home, ".cache"));
      fs.writeFileSync(path.join(home, ".cache", identifier), "not a folder");
      const run = spawnSync(binary, [], {
        env: { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, ".cache") },
        encoding: "utf8",
        timeout: 20000,
      });
      assert.equal(run.signal, "SIGABRT", run.stderr);
      assert.match(run.stderr, /failed to initialize plugin `http`: cannot create the cache folder .*com\.harrowdyne\.kestrova/);
    } finally {
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
});
