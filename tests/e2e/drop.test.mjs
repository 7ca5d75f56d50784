// A file dragged onto the window from another X client: the shell takes the
// drop and raises it as the window's drag events; the page stays.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { sleep, startApp, tempDir } from "./lib/app.mjs";

function startDragSource(file) {
  const child = spawn(process.env.KESTROVA_DRAG_SOURCE, [file], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    child.on("error", reject);
    child.stdout.on("data", (d) => { if (String(d).includes("ready")) resolve(child); });
  });
}

describe("dropping a file on the window", () => {
  let app;
  let dir;
  before(async () => {
    dir = tempDir();
    app = await startApp();
    await app.driver.wait(async () => app.run("return document.getElementById('root')?.childElementCount > 0"), 10000);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("never replaces the page, and raises the drop with its paths", async () => {
    const file = path.join(dir, "dropped.html");
    fs.writeFileSync(file, "<title>dropped</title><p>dropped page</p>");
    await app.runAsync(`
      window.__dropProbe = "still here";
      window.__dragEvents = [];
      const i = window.__SHELL_INTERNALS__;
      const ids = [];
      for (const event of ["drag-enter", "drag-over", "drag-drop", "drag-leave"]) {
        const handler = i.transformCallback((e) => window.__dragEvents.push(e));
        ids.push(await i.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler }));
      }
      done(ids);`);
    const rect = await app.driver.manage().window().getRect();
    const source = await startDragSource(file);
    try {
      const tx = Math.round(rect.x + rect.width / 2);
      const ty = Math.round(rect.y + rect.height / 2);
      execFileSync("xdotool", ["mousemove", "75", "75", "mousedown", "1", "sleep", "0.3",
        "mousemove", "90", "90", "sleep", "0.3", "mousemove", String(tx), String(ty), "sleep", "0.5",
        "mousemove", String(tx + 5), String(ty + 5), "sleep", "0.5", "mouseup", "1"]);
      await app.driver.wait(async () => (await app.run("return window.__dragEvents.map((e) => e.event)")).includes("drag-drop"), 5000)
        .catch(() => {});
      await sleep(500);
      const state = await app.run(
        "return { href: location.href, probe: window.__dropProbe, title: document.title, events: window.__dragEvents };");
      assert.equal(state.href, "app://localhost/index.html");
      assert.equal(state.probe, "still here");
      const names = state.events.map((e) => e.event);
      assert.ok(names.includes("drag-enter"), JSON.stringify(names));
      const drop = state.events.find((e) => e.event === "drag-drop");
      assert.ok(drop, JSON.stringify(names));
      assert.deepEqual(drop.payload.paths, [file]);
      assert.equal(typeof drop.payload.position.x, "number");
    } finally {
      source.kill();
    }
  });
});
