// The faults a desktop session brings to the running app: its web process
// killed, and the signals of a logout or a terminal. The executable runs here
// without the driver, so that its pid, its child processes and its exit
// status can be seen.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { webProcessesOf } from "../../bench/lib/proc.mjs";
import { launchApp, makeTree, sleep, tempDir } from "./lib/app.mjs";

const identifier = "com.harrowdyne.kestrova";
const cookieFile = (app) => path.join(app.home, ".cache", identifier, ".cookies");
const count = (app, pattern) => (app.output().match(new RegExp(pattern.source, "g")) ?? []).length;
const crashLine = /ERROR: the web process of the window "main" crashed; loading the page again/;

async function webProcess(app, other) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const web = webProcessesOf(app.child.pid).find((c) => c.pid !== other);
    if (web) return web.pid;
    await sleep(50);
  }
  throw new Error("no web process below the app\n--- output ---\n" + app.output());
}

// Waits until `pattern` has been written `times` times.
async function waitForCount(app, pattern, times, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (count(app, pattern) < times) {
    if (Date.now() > deadline) throw new Error(`${pattern} not ${times} times\n--- output ---\n${app.output()}`);
    await sleep(50);
  }
}

describe("signals", () => {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    it(`${signal} ends the app as closing the window does: cookie file written, status 0`, async () => {
      const app = launchApp();
      try {
        await app.waitForOutput(/CONSOLE LOG Initializing app/, 20000);
        assert.equal(fs.readFileSync(cookieFile(app), "utf8"), "");
        app.child.kill(signal);
        assert.deepEqual(await app.exited, { code: 0, signal: null });
        assert.equal(fs.readFileSync(cookieFile(app), "utf8"), "[]");
      } finally {
        await app.stop();
      }
    });
  }
});

describe("the display", () => {
  it("lost: the app ends as closing the window does", async () => {
    // A display of this test's own, which it can take away.
    const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                         { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    const display = await new Promise((resolve) => server.stdio[3].once("data", (d) => resolve(String(d).trim())));
    const app = launchApp({ env: { DISPLAY: ":" + display } });
    try {
      await app.waitForOutput(/CONSOLE LOG Initializing app/, 20000);
      server.kill("SIGKILL");
      assert.deepEqual(await app.exited, { code: 0, signal: null });
      assert.match(app.output(), /the connection to the display is lost/);
      assert.equal(fs.readFileSync(cookieFile(app), "utf8"), "[]");
    } finally {
      server.kill("SIGKILL");
      await app.stop();
    }
  });
});

describe("a web process that dies", () => {
  let small, wide;
  before(() => {
    const base = tempDir();
    small = makeTree(path.join(base, "small"), { a: { "f.txt": "f" }, "g.txt": "g" });
    // Wide enough to be killed while it loads.
    wide = path.join(base, "wide");
    fs.mkdirSync(wide);
    for (let i = 0; i < 3000; i++) fs.mkdirSync(path.join(wide, `d${String(i).padStart(4, "0")}`));
  });
  after(() => fs.rmSync(path.dirname(small), { recursive: true, force: true }));

  const cases = [
    ["after the load", () => small, /FilePanel 'Left': status changed to 'loaded'/],
    ["mid-load", () => wide, /FilePanel 'Left': status changed to 'loading'/],
  ];
  for (const [when, tree, moment] of cases) {
    it(`${when}: the page starts again in a new process, command-line paths included`, async () => {
      const app = launchApp({ args: [tree(), small] });
      try {
        await app.waitForOutput(moment, 30000);
        const first = await webProcess(app);
        process.kill(first, "SIGKILL");
        await app.waitForOutput(crashLine);
        await waitForCount(app, /CONSOLE LOG Initializing app/, 2);
        await waitForCount(app, new RegExp(`Left path: ${tree()}`), 2);
        // The new page loads both panels again, to the end.
        const afterCrash = () => app.output().slice(app.output().search(crashLine));
        const deadline = Date.now() + 120000;
        while (!["Left", "Right"].every((side) => afterCrash().includes(`'${side}': status changed to 'loaded'`))) {
          if (Date.now() > deadline) throw new Error("the panels did not load again\n" + app.output());
          await sleep(100);
        }
        assert.notEqual(await webProcess(app, first), first);
        app.child.kill("SIGTERM");
        assert.deepEqual(await app.exited, { code: 0, signal: null });
      } finally {
        await app.stop();
      }
    });
  }

  it("twice within 10 s: a native error message, then a failure status", async () => {
    const record = path.join(tempDir(), "calls.jsonl");
    const app = launchApp({ env: { SHELL_TEST_RECORD: record } });
    try {
      await app.waitForOutput(/CONSOLE LOG Initializing app/, 20000);
      const first = await webProcess(app);
      process.kill(first, "SIGKILL");
      await waitForCount(app, /CONSOLE LOG Initializing app/, 2);
      process.kill(await webProcess(app, first), "SIGKILL");
      assert.deepEqual(await app.exited, { code: 1, signal: null });
      const calls = fs.readFileSync(record, "utf8").trim().split("\n").map((l) => JSON.parse(l));
      assert.deepEqual(calls, [{
        service: "shell", command: "error_message",
        args: { message: 'The page of the window "main" stopped twice within 10 seconds: its web process crashed.' },
      }]);
      assert.equal(count(app, crashLine), 1);
      // The exit steps ran all the same.
      assert.equal(fs.readFileSync(cookieFile(app), "utf8"), "[]");
    } finally {
      await app.stop();
      fs.rmSync(path.dirname(record), { recursive: true, force: true });
    }
  });
});
