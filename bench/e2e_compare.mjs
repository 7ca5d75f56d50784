// Process start to "both trees loaded and compared" for the real executable,
// against `rsync -rn --itemize-changes` and a plain readdir+fstatat walk over
// the same pair of trees; then the resident sizes after the largest load.
// The loading phase runs from both panels loading to the states shown, so it
// holds the walks, the comparison and the render after it.
// Run under a display and a session bus:
//   xvfb-run -a dbus-run-session -- node bench/e2e_compare.mjs BUILD_DIR [sizes...]
// Sizes are entries per tree (default 6875 27500 55000 110000 440000); each
// tree has one directory per 11 entries, 10 files in each, and 200 files
// differ. A size written "wide:N" is one directory of N files instead.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { childrenOf, memoryOf, webProcessesOf } from "./lib/proc.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? path.join(here, "../build"));
process.env.KESTROVA_BUILD_DIR = build;
const { sleep, startApp } = await import("../tests/e2e/lib/app.mjs");
const sizes = process.argv.length > 3 ? process.argv.slice(3).map((a) => (/^wide:/.test(a) ? a : Number(a))) : [6875, 27500, 55000, 110000, 440000, "wide:20000"];
const walker = path.join(build, "bench/tree_walk");
const CHANGED = 200;
const FILES_PER_DIRECTORY = 10;
const SUBDIRECTORIES = 99;  // below each top-level directory
// The goals, by the size asked for: the loading phase against the plain walk
// of both trees, and the whole job against rsync; other sizes are reported.
const LOADING_GOAL = { size: 55000, walks: 2 };
const RSYNC_GOAL = { sizes: [55000, 110000], times: 2.5 };
// The web process's resident size once the largest pair is compared and shown.
const MEMORY_GOAL_MIB = 500;
// A second reading this long after, once the allocator has handed back what
// the last collection freed.
const SETTLE_MS = 2000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Two levels of directories below the root: top-level directories with up to
// 99 subdirectories each, every directory (the root too) with 10 files.
function generate(root, entries) {
  const directories = Math.max(1, Math.round(entries / (FILES_PER_DIRECTORY + 1)));
  const files = [];
  const writeFiles = (dir) => {
    for (let i = 0; i < FILES_PER_DIRECTORY; i++) {
      const p = path.join(dir, `file-${i}.txt`);
      fs.writeFileSync(p, "x".repeat(i));
      files.push(p);
    }
  };
  fs.mkdirSync(root, { recursive: true });
  writeFiles(root);
  let made = 0;
  for (let top = 0; made < directories; top++) {
    const t = path.join(root, `dir-${top}`);
    fs.mkdirSync(t);
    writeFiles(t);
    made++;
    for (let s = 0; s < SUBDIRECTORIES && made < directories; s++, made++) {
      const d = path.join(t, `Sub ${s}`);
      fs.mkdirSync(d);
      writeFiles(d);
    }
  }
  return files.map((p) => path.relative(root, p));
}

// One directory of `count` files.
function generateWide(root, count) {
  fs.mkdirSync(root, { recursive: true });
  const files = [];
  for (let i = 0; i < count; i++) {
    const name = `file-${i}.txt`;
    fs.writeFileSync(path.join(root, name), "x".repeat(i % 10));
    files.push(name);
  }
  return files;
}

function makePair(base, size) {
  const left = path.join(base, "left");
  const right = path.join(base, "right");
  const files = typeof size === "string" ? generateWide(left, Number(size.slice(5))) : generate(left, size);
  // cp -a keeps the times, so only the changed files differ.
  const cp = spawnSync("cp", ["-a", left, right]);
  if (cp.status !== 0) throw new Error("cp failed: " + cp.stderr);
  const step = Math.floor(files.length / CHANGED);
  for (let i = 0; i < CHANGED; i++) fs.appendFileSync(path.join(right, files[i * step]), "changed");
  const count = spawnSync(walker, [left]).stdout.toString();
  return { left, right, entries: Number(/entries (\d+)/.exec(count)[1]) };
}

function timeCommand(cmd, args) {
  const t0 = process.hrtime.bigint();
  const run = spawnSync(cmd, args, { maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (run.status !== 0 && !(cmd === "rsync" && run.status === 23)) {
    throw new Error(`${cmd} failed (${run.status}): ${run.stderr}`);
  }
  return { ms, stdout: run.stdout.toString() };
}

// Start time of a process in clock ticks since boot (field 22 of its stat).
function startTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
}
const TICK_MS = 10;  // USER_HZ is 100 on Linux

const PROBE = `
  const panels = document.querySelectorAll(".file-panel");
  if (panels.length !== 2) return false;
  return [...panels].every((p) => p.querySelector("tbody .tag") !== null);`;

// One start of the application with both trees; returns the milliseconds from
// the executable's start to the first poll that sees state tags in both
// panels after both have logged 'loaded'.
async function timeApp(pair, measureMemory) {
  const t0 = process.hrtime.bigint();
  const app = await startApp({ args: [pair.left, pair.right] });
  try {
    await app.driver.manage().setTimeouts({ script: 600000 });
    const host = childrenOf(app.driverPid).find((c) => c.comm === "kestrova");
    if (!host) throw new Error("the executable is not a child of the driver");
    const offsetMs = (startTicks(host.pid) - startTicks(app.driverPid)) * TICK_MS;
    const bothLoaded = (out) => /FilePanel 'Left': status changed to 'loaded'/.test(out)
      && /FilePanel 'Right': status changed to 'loaded'/.test(out);
    const bothLoading = (out) => /FilePanel 'Left': status changed to 'loading'/.test(out)
      && /FilePanel 'Right': status changed to 'loading'/.test(out);
    const since = () => Number(process.hrtime.bigint() - t0) / 1e6 - offsetMs;
    let loadingAt, loadedAt;
    const deadline = Date.now() + 600000;
    for (;;) {
      if (Date.now() > deadline) throw new Error("no comparison within 10 minutes");
      const out = app.output();
      if (loadingAt === undefined && bothLoading(out)) loadingAt = since();
      if (loadedAt === undefined && bothLoaded(out)) loadedAt = since();
      if (loadedAt !== undefined && await app.run(PROBE)) break;
      if (/status changed to 'error'/.test(app.output())) throw new Error("a panel failed:\n" + app.output());
      await sleep(5);
    }
    const ms = since();
    const phases = { start: loadingAt, walk: loadedAt - loadingAt, compare: ms - loadedAt };
    let memory;
    if (measureMemory) {
      const web = webProcessesOf(host.pid)[0];
      memory = { host: memoryOf(host.pid), web: web ? memoryOf(web.pid) : undefined };
      await sleep(SETTLE_MS);
      if (web) memory.settled = memoryOf(web.pid);
    }
    return { ms, memory, phases };
  } finally {
    await app.stop();
  }
}

const fmt = (ms) => ms.toFixed(0).padStart(7);
const rows = [];
const largest = Math.max(...sizes.filter((s) => typeof s === "number"));
let memory;
const base = fs.mkdtempSync(path.join(os.tmpdir(), "kestrova-bench-"));
try {
  for (const entries of sizes) {
    const dir = path.join(base, String(entries).replace(":", "-"));
    const genStart = Date.now();
    const pair = makePair(dir, entries);
    console.log(`# ${pair.entries} entries per tree made in ${((Date.now() - genStart) / 1000).toFixed(1)} s`);
    const rounds = pair.entries > 200000 ? 1 : 3;
    timeCommand(walker, [pair.left, pair.right]);  // the caches are warm from here on
    const rsync = [], walk = [], app = [], loading = [];
    for (let r = 0; r < rounds; r++) {
      const rs = timeCommand("rsync", ["-rn", "--itemize-changes", pair.left + "/", pair.right + "/"]);
      if (r === 0) {
        const itemized = rs.stdout.split("\n").filter((l) => /^>f/.test(l)).length;
        if (itemized !== CHANGED) console.log(`# rsync itemized ${itemized} files, expected ${CHANGED}`);
      }
      rsync.push(rs.ms);
      walk.push(timeCommand(walker, [pair.left, pair.right]).ms);
      const last = r === rounds - 1 && entries === largest;
      const result = await timeApp(pair, last);
      app.push(result.ms);
      const p = result.phases;
      loading.push(p.walk + p.compare);
      console.log(`# round ${r}: app ${result.ms.toFixed(0)} ms (start to both loading ${p.start.toFixed(0)}, ` +
                  `loading to both loaded ${p.walk.toFixed(0)}, loaded to compared and shown ${p.compare.toFixed(0)}), ` +
                  `rsync ${rsync.at(-1).toFixed(0)} ms, walk ${walk.at(-1).toFixed(0)} ms`);
      if (result.memory) memory = { entries: pair.entries, ...result.memory };
    }
    rows.push({ size: entries, entries: pair.entries, label: typeof entries === "string" ? "1 dir " : "",
                app: median(app), loading: median(loading), rsync: median(rsync), walk: median(walk), rounds });
    fs.rmSync(dir, { recursive: true, force: true });
  }
} finally {
  fs.rmSync(base, { recursive: true, force: true });
}

console.log("BENCH entries/tree |  app ms | loading ms | rsync ms | walk ms | app/rsync | loading/walk | app µs/entry | rsync µs/entry | walk µs/entry");
for (const r of rows) {
  const per = (ms) => ((ms * 1000) / (2 * r.entries)).toFixed(2).padStart(8);
  console.log(`BENCH ${(r.label + r.entries).padStart(12)} | ${fmt(r.app)} | ${fmt(r.loading)}    | ${fmt(r.rsync)}  | ${fmt(r.walk)} | ` +
              `${(r.app / r.rsync).toFixed(2).padStart(9)} | ${(r.loading / r.walk).toFixed(2).padStart(12)} | ` +
              `${per(r.app)}     | ${per(r.rsync)}       | ${per(r.walk)}   (median of ${r.rounds})`);
}
for (const r of rows) {
  const whole = `${(r.app / r.rsync).toFixed(2)}x rsync (${r.app.toFixed(0)} vs ${r.rsync.toFixed(0)} ms)`;
  const phase = `loading phase ${(r.loading / r.walk).toFixed(2)}x the plain walk (${r.loading.toFixed(0)} vs ${r.walk.toFixed(0)} ms)`;
  const goals = [];
  if (r.size === LOADING_GOAL.size) goals.push(`${phase}, goal at most ${LOADING_GOAL.walks}x`);
  if (RSYNC_GOAL.sizes.includes(r.size)) goals.push(`app ${whole}, goal at most ${RSYNC_GOAL.times}x`);
  if (goals.length > 0) console.log(`BENCH goal at ${r.entries} entries per tree: ${goals.join("; ")}`);
  else if (typeof r.size === "number") console.log(`BENCH reported at ${r.entries} entries per tree: app ${whole}; ${phase}`);
}
if (memory) {
  const m = (x) => (x ? `VmRSS ${x.rss.toFixed(0)} MiB, VmHWM ${x.hwm.toFixed(0)} MiB` : "not found");
  console.log(`BENCH memory after ${memory.entries} entries per side: host ${m(memory.host)}; web process ${m(memory.web)}`);
  if (memory.web) {
    console.log(`BENCH goal memory: web process VmRSS ${memory.web.rss.toFixed(0)} MiB once compared and shown ` +
                `(${memory.settled.rss.toFixed(0)} MiB ${SETTLE_MS / 1000} s later), goal at most ${MEMORY_GOAL_MIB} MiB`);
  }
}
