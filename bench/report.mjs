// Time from the report button's click to the differences report drawn, for
// two trees whose roots hold N empty subdirectories each (the first 1 % only
// on the left, the last 1 % only on the right); then the web process's
// resident size. Run under a display and a session bus:
//   xvfb-run -a dbus-run-session -- node bench/report.mjs BUILD_DIR [N...]
// N defaults to 20000 200000. REPORT_LIMIT_S (default 600) bounds the wait.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { childrenOf, memoryOf } from "./lib/proc.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? path.join(here, "../build"));
process.env.KESTROVA_BUILD_DIR = build;
const { startApp } = await import("../tests/e2e/lib/app.mjs");
const counts = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [20000, 200000];
const limitMs = Number(process.env.REPORT_LIMIT_S ?? 600) * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function makeSide(root, from, to) {
  fs.mkdirSync(root, { recursive: true });
  for (let i = from; i < to; i++) fs.mkdirSync(path.join(root, `d${String(i).padStart(6, "0")}`));
}

// Clicks the report button and waits for the root's children to be drawn
// and a frame to have passed; answers the milliseconds since the click.
const OPEN_REPORT = `
  const done = arguments[arguments.length - 1];
  const button = [...document.querySelectorAll("button")].find((b) => b.querySelector("[data-icon=chart-line]"));
  const t0 = performance.now();
  button.click();
  const wait = () => {
    if (document.querySelector(".modal .tree > li > ul > li")) {
      requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
    } else {
      setTimeout(wait, 0);
    }
  };
  wait();`;

const base = fs.mkdtempSync(path.join(os.tmpdir(), "kestrova-report-"));
try {
  for (const n of counts) {
    const dir = path.join(base, String(n));
    const edge = Math.floor(n / 100);
    makeSide(path.join(dir, "left"), 0, n);
    makeSide(path.join(dir, "right"), edge, n + edge);
    const app = await startApp({ args: [path.join(dir, "left"), path.join(dir, "right")] });
    try {
      const loaded = (side) => new RegExp(`FilePanel '${side}': status changed to 'loaded'`);
      const loadStart = Date.now();
      await app.waitForOutput(loaded("Left"), 1800000);
      await app.waitForOutput(loaded("Right"), 1800000);
      const loadMs = Date.now() - loadStart;
      const host = childrenOf(app.driverPid).find((c) => c.comm === "kestrova");
      const web = host && childrenOf(host.pid).find((c) => c.comm.startsWith("WebKitWebProces"));
      const before = web ? memoryOf(web.pid).rss : NaN;
      await app.driver.manage().setTimeouts({ script: limitMs });
      let figure;
      try {
        const ms = await app.driver.executeAsyncScript(OPEN_REPORT);
        const shown = await app.run("return document.querySelectorAll('.modal .tree li').length");
        const after = web ? memoryOf(web.pid).rss : NaN;
        figure = `report visible after ${ms.toFixed(0)} ms, ${shown} list items drawn; ` +
                 `web process ${before.toFixed(0)} -> ${after.toFixed(0)} MiB`;
      } catch (e) {
        const after = web ? memoryOf(web.pid).rss : NaN;
        figure = `report not visible within ${limitMs / 1000} s (${e.name}); web process ${before.toFixed(0)} -> ${after.toFixed(0)} MiB`;
      }
      console.log(`BENCH report ${String(n).padStart(6)} subdirectories per root: ${figure} (trees loaded in ${(loadMs / 1000).toFixed(0)} s)`);
    } finally {
      await Promise.race([app.stop(), sleep(10000)]);
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
} finally {
  fs.rmSync(base, { recursive: true, force: true });
}
console.log("BENCH goal: report visible within 1 s for 20000 and 5 s for 200000 subdirectories");
