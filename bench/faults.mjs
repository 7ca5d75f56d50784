// The slow fault checks against the real executable (not part of CI); each
// prints PASS or FAIL with what it saw. bench/faults.sh runs it under Xvfb.
//   node faults.mjs BUILD_DIR [check...]   checks: vanishing-subdir, vanishing-root,
//   churn, million, unreadable, cookie-exit
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { childrenOf, memoryOf, webProcessesOf } from "./lib/proc.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? path.join(here, "../build"));
if (!process.env.KESTROVA_BUILD_DIR) process.env.KESTROVA_BUILD_DIR = build;
const { sleep, startApp } = await import("../tests/e2e/lib/app.mjs");
const only = process.argv.slice(3);
const base = fs.mkdtempSync(path.join(os.tmpdir(), "kestrova-faults-"));
fs.chmodSync(base, 0o755);
let failed = 0;

async function check(name, fn) {
  if (only.length && !only.includes(name)) return;
  const t0 = Date.now();
  try {
    const note = await fn();
    console.log(`PASS ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)${note ? ": " + note : ""}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.stack ?? e}`);
  }
}

function wideTree(root, directories, filesEach) {
  fs.mkdirSync(root, { recursive: true });
  for (let d = 0; d < directories; d++) {
    const dir = path.join(root, `d${String(d).padStart(5, "0")}`);
    fs.mkdirSync(dir);
    for (let f = 0; f < filesEach; f++) fs.writeFileSync(path.join(dir, `f${f}`), "");
  }
  return root;
}

async function waitForState(app, panel, timeoutMs = 120000) {
  const m = await app.waitForOutput(new RegExp(`FilePanel '${panel}': status changed to '(loaded|error)'`), timeoutMs);
  return m[1];
}

const panelText = (app, index) => app.run(`return document.querySelectorAll(".file-panel")[${index}].innerText`);

// A subdirectory removed while the tree is being read: it is skipped and
// logged (or, removed before it was reached, simply absent); the rest loads.
await check("vanishing-subdir", async () => {
  const root = wideTree(path.join(base, "vanish"), 3000, 3);
  const victims = [2999, 2500, 2000, 1500].map((d) => path.join(root, `d${String(d).padStart(5, "0")}`));
  const app = await startApp({ args: [root] });
  try {
    // Remove the victims one by one while the load is running; each goes
    // either before the model reaches it or between its join and its listing.
    await app.waitForOutput(/FilePanel 'Left': status changed to 'loading'/);
    for (const v of victims) {
      fs.rmSync(v, { recursive: true, force: true });
      await sleep(40);
    }
    assert.equal(await waitForState(app, "Left"), "loaded", app.output());
    assert.doesNotMatch(app.output(), /status changed to 'error'/);
    const skipped = (app.output().match(/CONSOLE ERROR Skipping directory d\d+ because Error: Failed to read directory: No such file or directory \(os error 2\)/g) ?? []).length;
    const text = await panelText(app, 0);
    assert.match(text, /Dirs: 299[6-9]/);
    for (const v of victims) assert.ok(!text.includes(path.basename(v) + "\n"), `${v} is still shown`);
    return `loaded, ${skipped} subdirectories skipped with the log line, the others already gone when reached`;
  } finally {
    await app.stop();
  }
});

// The root removed before its listing: the panel fails with the listing text.
await check("vanishing-root", async () => {
  const root = wideTree(path.join(base, "gone-root"), 1, 1);
  fs.rmSync(root, { recursive: true });
  const app = await startApp({ args: [root] });
  try {
    assert.equal(await waitForState(app, "Left"), "error");
    const text = await panelText(app, 0);
    assert.match(text, /Error: Failed to read directory: No such file or directory \(os error 2\)/);
    return "error state with the listing's failure text";
  } finally {
    await app.stop();
  }
});

// Entries created and removed while the directory is listed: every reply is
// a well-formed array, and whatever vanished is left out silently.
await check("churn", async () => {
  const dir = path.join(base, "churn");
  fs.mkdirSync(dir);
  for (let i = 0; i < 200; i++) fs.writeFileSync(path.join(dir, `stable-${i}`), "");
  const churn = spawn("bash", ["-c", `cd '${dir}' && while :; do for i in $(seq 0 199); do : > "t-$i"; done; rm -f t-*; done`],
                      { stdio: "ignore", detached: true });
  const app = await startApp();
  try {
    await app.driver.manage().setTimeouts({ script: 120000 });
    const r = await app.runAsync(`
      (async () => {
        let calls = 0, bad = 0, transient = 0, missingStable = 0;
        const end = performance.now() + 5000;
        while (performance.now() < end) {
          const listing = JSON.parse(await window.__SHELL_INTERNALS__.invoke("read_directory", { path: ${JSON.stringify(dir)} }));
          calls++;
          if (!Array.isArray(listing)) { bad++; continue; }
          const names = new Set(listing.map((e) => e.name));
          for (let i = 0; i < 200; i++) if (!names.has("stable-" + i)) missingStable++;
          transient += listing.length - 200;
        }
        done({ calls, bad, transient, missingStable });
      })();`);
    assert.equal(r.bad, 0);
    assert.equal(r.missingStable, 0);
    assert.ok(r.calls > 10);
    assert.doesNotMatch(app.output(), /CRITICAL|Segmentation/);
    return `${r.calls} listings during churn, all arrays, no stable entry lost, ${r.transient} transient entries seen`;
  } finally {
    process.kill(-churn.pid, "SIGKILL");
    await app.stop();
  }
});

// One directory of a million entries: the listing completes through the
// bridge; the figures are its time and its reply size.
await check("million", async () => {
  const dir = path.join(base, "million");
  fs.mkdirSync(dir);
  const made = spawnSync("python3", ["-c",
    `import os\nos.chdir(${JSON.stringify(dir)})\nfor i in range(1000000): os.close(os.open("entry-%07d" % i, os.O_CREAT | os.O_WRONLY, 0o644))`]);
  assert.equal(made.status, 0, String(made.stderr));
  const app = await startApp({ args: [dir] });
  try {
    await app.driver.manage().setTimeouts({ script: 600000 });
    const r = await app.runAsync(`
      (async () => {
        const t = performance.now();
        const text = await window.__SHELL_INTERNALS__.invoke("read_directory", { path: ${JSON.stringify(dir)} });
        const call = performance.now() - t;
        const p = performance.now();
        const n = JSON.parse(text).length;
        done({ call, parse: performance.now() - p, bytes: text.length, n });
      })();`);
    assert.equal(r.n, 1000000);
    const state = await waitForState(app, "Left", 600000);
    assert.equal(state, "loaded");
    const loadLine = app.output().match(/'Left': status changed to 'loaded'/);
    assert.ok(loadLine);
    const text = await panelText(app, 0);
    assert.match(text, /Files: 1000000/);
    const host = childrenOf(app.driverPid).find((c) => c.comm === "kestrova");
    const web = host && webProcessesOf(host.pid)[0];
    const peak = (p) => (p ? memoryOf(p.pid).hwm.toFixed(0) + " MiB" : "not found");
    return `peak resident size: host ${peak(host)}, web process ${peak(web)}; read_directory ${r.call.toFixed(0)} ms through the bridge, JSON.parse ${r.parse.toFixed(0)} ms, ` +
           `reply ${(r.bytes / 1048576).toFixed(1)} MiB; the panel loaded and shows Files: 1000000`;
  } finally {
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// A subdirectory that the user may not read: the app runs as uid 65534 in a
// display and session bus of its own; the subdirectory is skipped and logged,
// its siblings are present.
await check("unreadable", async () => {
  if (process.getuid() !== 0) return "skipped: needs root to switch to uid 65534";
  const root = wideTree(path.join(base, "perm"), 3, 1);
  fs.chmodSync(path.join(root, "d00001"), 0o000);
  const home = path.join(base, "nobody-home");
  fs.mkdirSync(home, { mode: 0o755 });
  fs.chownSync(home, 65534, 65534);
  const script = path.join(home, "probe.mjs");
  fs.writeFileSync(script, `
    const { startApp } = await import(${JSON.stringify(path.join(here, "../tests/e2e/lib/app.mjs"))});
    const app = await startApp({ args: [${JSON.stringify(root)}] });
    try {
      await app.waitForOutput(/FilePanel 'Left': status changed to '(loaded|error)'/, 60000);
      const text = await app.run('return document.querySelectorAll(".file-panel")[0].innerText');
      console.log(JSON.stringify({ output: app.output(), text }));
    } finally { await app.stop(); }`);
  const run = spawnSync("setpriv", ["--reuid=65534", "--regid=65534", "--clear-groups", "--",
    "env", `HOME=${home}`, `TMPDIR=${home}`, `KESTROVA_BUILD_DIR=${build}`, "NO_AT_BRIDGE=1",
    "xvfb-run", "-a", "dbus-run-session", "--", process.execPath, script], { encoding: "utf8", timeout: 120000 });
  fs.chmodSync(path.join(root, "d00001"), 0o755);
  const line = run.stdout.split("\n").find((l) => l.startsWith("{"));
  assert.ok(line, run.stdout + run.stderr);
  const { output, text } = JSON.parse(line);
  assert.match(output, /FilePanel 'Left': status changed to 'loaded'/);
  assert.match(output, /Skipping directory d00001 because Error: Failed to read directory: Permission denied \(os error 13\)/);
  assert.match(text, /d00000/);
  assert.match(text, /d00002/);
  assert.doesNotMatch(text, /d00001/);
  return "loaded as uid 65534; d00001 skipped with the log line, d00000 and d00002 shown";
});

// The cookie file cannot be written when the window closes: the process still
// ends with status 0 and writes no message about it. A wrapper in a build
// folder of its own records the executable's exit status and error output.
await check("cookie-exit", async () => {
  const wrapBuild = path.join(base, "wrap-build");
  fs.mkdirSync(path.join(wrapBuild, "src"), { recursive: true });
  const status = path.join(wrapBuild, "status");
  const errors = path.join(wrapBuild, "stderr");
  fs.writeFileSync(path.join(wrapBuild, "src/kestrova"),
    `#!/bin/sh\n'${path.join(build, "src/kestrova")}' "$@" 2>'${errors}'\necho $? >'${status}'\n`, { mode: 0o755 });
  const child = spawnSync(process.execPath, ["--input-type=module", "-e", `
    const { startApp } = await import(${JSON.stringify(path.join(here, "../tests/e2e/lib/app.mjs"))});
    const fs = await import("node:fs"); const path = await import("node:path");
    const app = await startApp();
    const cache = path.join(app.home, ".cache");
    const folder = path.join(cache, fs.readdirSync(cache).find((n) => n.startsWith("com.")));
    fs.rmSync(path.join(folder, ".cookies"));
    fs.mkdirSync(path.join(folder, ".cookies"));   // no file can be written there now
    await app.driver.close();
    await new Promise((r) => setTimeout(r, 3000));
    await app.stop();`], { env: { ...process.env, KESTROVA_BUILD_DIR: wrapBuild }, encoding: "utf8", timeout: 60000 });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(fs.readFileSync(status, "utf8").trim(), "0");
  const err = fs.readFileSync(errors, "utf8");
  assert.doesNotMatch(err, /cookie/i, err);
  return "exit status 0, no message about the cookie file";
});

fs.rmSync(base, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
