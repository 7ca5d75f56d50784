// The shell as the page sees it: the window and its page, the bridge, the
// permission check, the asset protocol and the core services.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { makeTree, startApp, tempDir } from "./lib/app.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);

describe("main window", () => {
  let app;
  let fixture;
  before(async () => {
    fixture = makeTree(tempDir(), { "b.txt": "bb", "A.txt": "a", sub: { "d.txt": "dddd" } });
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(fixture, { recursive: true, force: true });
  });

  it("opens with the page running after the shell's scripts", async () => {
    assert.ok(await app.run("return document.querySelector('title') !== null"));
    const shape = await app.run(`const i = window.__SHELL_INTERNALS__;
      return { invoke: typeof i.invoke, transformCallback: typeof i.transformCallback,
               unregisterCallback: typeof i.unregisterCallback, metadata: i.metadata, path: i.path };`);
    assert.deepEqual(shape, {
      invoke: "function", transformCallback: "function", unregisterCallback: "function",
      metadata: { windowLabel: "main", webviewLabel: "main" }, path: { sep: "/", delimiter: ":", joinInPage: true },
    });
    // The page's module has rendered into the document.
    await app.driver.wait(async () => app.run("return document.getElementById('root')?.childElementCount > 0"), 10000);
  });

  it("writes the page's console lines to the app's output", async () => {
    await app.run("console.log('e2e console probe', 42)");
    await app.waitForOutput(/CONSOLE LOG e2e console probe 42/);
  });

  it("answers read_directory with the listing as a JSON string value", async () => {
    const reply = await app.invoke("read_directory", { path: fixture });
    assert.equal(reply.ok, true);
    assert.equal(typeof reply.value, "string");
    const records = JSON.parse(reply.value);
    const byName = Object.fromEntries(records.map((r) => [r.name, r]));
    assert.deepEqual(Object.keys(byName).sort(), ["A.txt", "b.txt", "sub"]);
    assert.equal(byName["b.txt"].size, 2);
    assert.equal(byName.sub.is_directory, true);
    assert.deepEqual(Object.keys(records[0]), ["name", "is_directory", "size", "time_modified"]);

    const missing = await app.invoke("read_directory", { path: path.join(fixture, "nope") });
    assert.equal(missing.ok, true);
    assert.match(JSON.parse(missing.value), /^Failed to read directory: /);
  });

  it("refuses what the permission set does not grant, with the name as sent", async () => {
    for (const cmd of ["plugin:window|close", "plugin:os|hostname", "plugin:fs|write_file", "plugin:nosuch|thing"]) {
      assert.deepEqual(await app.invoke(cmd), { ok: false, error: `Command ${cmd} not allowed by ACL`, errorType: "string" });
    }
  });

  it("passes granted commands on to their service", async () => {
    const readDir = await app.invoke("plugin:fs|read_dir", { path: fixture });
    assert.ok(readDir.ok || !/not allowed by ACL/.test(readDir.error), readDir.error);
    assert.deepEqual(await app.invoke("plugin:app|name"), { ok: true, value: "Kestrova" });
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.7.1" });
  });

  it("rejects an own command the dispatcher does not know", async () => {
    assert.deepEqual(await app.invoke("no_such_command"),
                     { ok: false, error: "Command no_such_command not found", errorType: "string" });
  });

  it("serves the page files with their content types and falls back to index.html", async () => {
    const result = await app.runAsync(`
      const script = document.querySelector("script[type=module]").getAttribute("src");
      const style = document.querySelector("link[rel=stylesheet]").getAttribute("href");
      const logo = "/harrowdyne.png";
      const probe = async (p) => {
        const r = await fetch(p);
        const body = new Uint8Array(await r.arrayBuffer());
        return { status: r.status, type: r.headers.get("content-type"), size: body.length,
                 png: body[0] === 0x89 && body[1] === 0x50, html: new TextDecoder().decode(body.slice(0, 200)) };
      };
      const paths = ["/index.html", script, style, logo, "/", "/index", "/assets/", "/%69ndex%2Ehtml", "/INDEX.HTML", "/no/such/file.js"];
      const out = {};
      for (const p of paths) out[p] = await probe(p);
      done({ script, style, out });`);
    const { script, style, out } = result;
    const type = (p) => out[p].type.split(";")[0];
    assert.equal(type("/index.html"), "text/html");
    assert.equal(type(script), "text/javascript");
    assert.equal(type(style), "text/css");
    assert.equal(type("/harrowdyne.png"), "image/png");
    assert.ok(out["/harrowdyne.png"].png);
    const index = out["/index.html"];
    for (const p of ["/", "/index", "/assets/", "/%69ndex%2Ehtml", "/INDEX.HTML", "/no/such/file.js"]) {
      assert.equal(out[p].status, 200, p);
      assert.equal(type(p), "text/html", p);
      assert.equal(out[p].size, index.size, p);
    }
  });

  it("sets the native window title", async () => {
    assert.deepEqual(await app.invoke("plugin:window|set_title", { label: "main", value: "E2E – title" }),
                     { ok: true, value: null });
    assert.deepEqual(await app.invoke("plugin:window|title", { label: "main" }), { ok: true, value: "E2E – title" });
  });

  it("resolves, joins and names paths", async () => {
    assert.deepEqual(await app.invoke("plugin:path|resolve", { paths: ["/a/./b/../c//"] }), { ok: true, value: "/a/c" });
    assert.deepEqual(await app.invoke("plugin:path|join", { paths: ["/a", "b"] }), { ok: true, value: "/a/b" });
    assert.deepEqual(await app.invoke("plugin:path|basename", { path: "/home/me/projects" }), { ok: true, value: "projects" });
    assert.deepEqual(await app.invoke("plugin:path|basename", { path: "/" }),
                     { ok: false, error: "path does not have a basename", errorType: "string" });
    const bad = await app.invoke("plugin:path|join", { paths: "not a list" });
    assert.equal(bad.ok, false);
    assert.equal(bad.errorType, "string");
  });

  // The page API answers joins itself; it must give what the host gives.
  it("joins the paths of the table that the page API's own join is checked against", async () => {
    const table = JSON.parse(fs.readFileSync(path.join(here, "../shell/path_join_cases.json"), "utf8"));
    const cases = [
      ...table.joins.map((c) => ({ args: JSON.stringify({ paths: c.paths }), want: { ok: true, value: c.join } })),
      ...table.refused.map((c) => ({ args: c.args, want: { ok: false, error: c.refusal } })),
    ];
    // The arguments are parsed in the page: a lone surrogate would not
    // survive the driver's own transport.
    const got = await app.runAsync(`
      const [cases] = arguments;
      Promise.all(cases.map(({ args }) => window.__SHELL_INTERNALS__.invoke("plugin:path|join", JSON.parse(args))
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error })))).then(done);`, cases);
    assert.deepEqual(got, cases.map((c) => c.want));
  });

  it("delivers events to page listeners", async () => {
    const events = await app.runAsync(`
      const i = window.__SHELL_INTERNALS__;
      const seen = [];
      const handler = i.transformCallback((e) => seen.push(e));
      const id = await i.invoke("plugin:event|listen", { event: "e2e-ping", target: { kind: "Any" }, handler });
      await i.invoke("plugin:event|emit", { event: "e2e-ping", payload: { n: 1 } });
      await i.invoke("plugin:event|emit_to", { target: { kind: "Window", label: "main" }, event: "e2e-ping", payload: 2 });
      await i.invoke("plugin:event|unlisten", { event: "e2e-ping", eventId: id });
      await i.invoke("plugin:event|emit", { event: "e2e-ping", payload: 3 });
      await new Promise((r) => setTimeout(r, 300));
      done({ id, seen });`);
    assert.deepEqual(events.seen, [
      { event: "e2e-ping", payload: { n: 1 }, id: events.id },
      { event: "e2e-ping", payload: 2, id: events.id },
    ]);
  });

  it("reports the window's state through the read-only getters", async () => {
    const get = async (cmd) => (await app.invoke(`plugin:window|${cmd}`, { label: "main" })).value;
    assert.deepEqual(await get("get_all_windows"), ["main"]);
    assert.equal(await get("is_resizable"), true);
    assert.equal(await get("is_decorated"), true);
    assert.equal(await get("is_fullscreen"), false);
    assert.equal(await get("scale_factor"), 1);
    const size = await get("inner_size");
    assert.equal(size.width, 800);
    assert.ok(size.height > 500 && size.height <= 600, JSON.stringify(size));
    assert.deepEqual(await app.invoke("plugin:window|center", { label: "main" }),
                     { ok: false, error: "Command plugin:window|center not allowed by ACL", errorType: "string" });
  });

  it("answers the granted monitor, pointer, maximize and icon commands", async () => {
    const get = async (cmd, args = {}) => app.invoke(`plugin:window|${cmd}`, { label: "main", ...args });
    // The virtual display is one screen of 1280 x 1024.
    const monitors = await get("available_monitors");
    assert.equal(monitors.ok, true, JSON.stringify(monitors));
    assert.equal(monitors.value.length, 1);
    const [screen] = monitors.value;
    assert.deepEqual({ ...screen, name: undefined, workArea: undefined },
                     { name: undefined, position: { x: 0, y: 0 }, size: { width: 1280, height: 1024 }, scaleFactor: 1,
                       workArea: undefined });
    assert.ok(screen.workArea.size.width <= 1280 && screen.workArea.size.height <= 1024, JSON.stringify(screen));
    assert.deepEqual(await get("current_monitor"), { ok: true, value: screen });
    assert.deepEqual(await get("monitor_from_point", { x: 10, y: 1000 }), { ok: true, value: screen });
    assert.deepEqual(await get("monitor_from_point", { x: 2000, y: 10 }), { ok: true, value: null });
    assert.equal((await get("monitor_from_point", { x: "left" })).ok, false);
    const primary = await get("primary_monitor");
    assert.ok(primary.ok && (primary.value === null || primary.value.size.width === 1280), JSON.stringify(primary));
    const cursor = await get("cursor_position");
    assert.ok(cursor.ok && Number.isInteger(cursor.value.x) && Number.isInteger(cursor.value.y), JSON.stringify(cursor));

    // Without a window manager on the virtual display the request changes
    // no state; it is only asked, twice, to leave the window as it was.
    assert.deepEqual(await get("internal_toggle_maximize"), { ok: true, value: null });
    assert.deepEqual(await get("internal_toggle_maximize"), { ok: true, value: null });

    const png = [...fs.readFileSync(path.join(here, "../../icons/32x32.png"))];
    assert.deepEqual(await get("set_icon", { value: png }), { ok: true, value: null });
    const notImage = await get("set_icon", { value: [1, 2, 3] });
    assert.equal(notImage.ok, false);
    assert.match(notImage.error, /^the icon is not an image: /);
    assert.equal((await get("set_icon", { value: [256] })).ok, false);

    for (const cmd of ["activity_name", "scene_identifier"]) {
      const refused = await get(cmd);
      assert.equal(refused.ok, false);
      assert.match(refused.error, new RegExp(`^${cmd} is not available on Linux: `));
    }
  });
});

describe("theme", () => {
  it("keeps the page's theme, and follows a dark system only while no theme is set", async () => {
    const app = await startApp({ env: { GTK_THEME: "Adwaita:dark" } });
    const theme = async () => (await app.invoke("plugin:window|theme", { label: "main" })).value;
    const setTheme = (value) => app.invoke("plugin:window|set_theme", { label: "main", value });
    try {
      // The page asks for the light theme as it mounts, before its start-up
      // chain begins, so a dark system setting no longer shows through.
      await app.waitForOutput(/Initializing app/);
      assert.equal(await theme(), "light");
      // null hands the choice back to the system.
      assert.deepEqual(await setTheme(null), { ok: true, value: null });
      assert.equal(await theme(), "dark");
      assert.deepEqual(await setTheme("light"), { ok: true, value: null });
      assert.equal(await theme(), "light");
      const bad = await setTheme("purple");
      assert.equal(bad.ok, false);
      assert.equal(await theme(), "light");
    } finally {
      await app.stop();
    }
  });
});

describe("large replies", () => {
  it("carries a listing of several megabytes", async () => {
    const dir = tempDir();
    const name = (i) => `${String(i).padStart(6, "0")}-${"x".repeat(200)}.txt`;
    for (let i = 0; i < 25000; i++) fs.writeFileSync(path.join(dir, name(i)), "");
    const app = await startApp();
    try {
      const result = await app.runAsync(`
        const reply = await window.__SHELL_INTERNALS__.invoke("read_directory", { path: arguments[0] });
        const records = JSON.parse(reply);
        done({ type: typeof reply, length: reply.length, count: records.length, last: records.map((r) => r.name).sort().at(-1) });`, dir);
      assert.equal(result.type, "string");
      assert.ok(result.length > 6_000_000, String(result.length));
      assert.equal(result.count, 25000);
      assert.equal(result.last, name(24999));
    } finally {
      await app.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
