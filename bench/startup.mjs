// Process start to the page's first console line: a bare WebKitGTK
// window with a trivial page, the shell started as the host starts it with
// the same page, the shell with the built page's files (to a console line
// placed first in its document), and the real executable (its page's first
// console line, written when its components mount).
// Usage: node startup.mjs BUILD_DIR [rounds]
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const build = path.resolve(process.argv[2] ?? "build");
const rounds = Number(process.argv[3] ?? 9);

function timeToLine(binary, pattern, home) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    // Its own process group, so that its web processes go down with it.
    const child = spawn(binary, [], {
      detached: true,
      stdio: ["ignore", "ignore", "pipe"],  // WebKit writes the console lines to stderr
      env: { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, ".cache"), XDG_DATA_HOME: path.join(home, ".local/share") },
    });
    let out = "";
    const timer = setTimeout(() => { process.kill(-child.pid, "SIGKILL"); reject(new Error(`${binary}: no line ${pattern} in 20 s`)); }, 20000);
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (d) => {
      out += d;
      if (pattern.test(out)) {
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        clearTimeout(timer);
        child.on("exit", () => resolve(ms));
        process.kill(-child.pid, "SIGKILL");
      }
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const subjects = [
  ["bare WebKitGTK window", path.join(build, "bench/bare_webview"), /CONSOLE LOG page script running/],
  ["shell, same trivial page", path.join(build, "bench/shell_startup"), /CONSOLE LOG page script running/],
  ["shell, the built page up to its first inline line", path.join(build, "bench/page_startup"), /CONSOLE LOG page script running/],
  ["kestrova (its own page)", path.join(build, "src/kestrova"), /CONSOLE (LOG|INFO)/],
];
const times = new Map(subjects.map(([name]) => [name, []]));
const home = fs.mkdtempSync(path.join(os.tmpdir(), "kestrova-bench-"));
try {
  for (let round = 0; round < rounds + 1; round++) {
    for (const [name, binary, pattern] of subjects) {
      if (!fs.existsSync(binary)) continue;
      try {
        const ms = await timeToLine(binary, pattern, home);
        if (round > 0) times.get(name).push(ms);  // the first round warms the caches
      } catch (e) {
        if (round === 0) console.log(`${name}: ${e.message}`);
      }
    }
  }
} finally {
  try {
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  } catch (e) {
    console.error(`left ${home}: ${e.message}`);
  }
}
const base = median(times.get(subjects[0][0]));
for (const [name] of subjects) {
  const t = times.get(name);
  if (!t.length) continue;
  const m = median(t);
  console.log(`BENCH start to page script, ${name}: median ${m.toFixed(0)} ms over ${t.length} runs` +
              (name === subjects[0][0] ? "" : `, ratio ${(m / base).toFixed(2)} (goal <= 1.3)`));
}
