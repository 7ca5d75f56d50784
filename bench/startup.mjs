// Process start to the page's first console line: a bare WebKitGTK
// window with a trivial page, the shell started as the host starts it with
// the same page, the shell with the built page's files (to a console line
// placed first in its document), and the real executable (its page's first
// console line, written when its components mount), which is given two
// small trees: its start to both panels loading is printed beside.
// Usage: node startup.mjs BUILD_DIR [rounds]
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const build = path.resolve(process.argv[2] ?? "build");
const rounds = Number(process.argv[3] ?? 9);

// Milliseconds from the start to the first line of each pattern.
function timeToLines(binary, args, patterns, home) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    // Its own process group, so that its web processes go down with it.
    const child = spawn(binary, args, {
      detached: true,
      stdio: ["ignore", "ignore", "pipe"],  // WebKit writes the console lines to stderr
      env: { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, ".cache"), XDG_DATA_HOME: path.join(home, ".local/share") },
    });
    let out = "";
    const seen = patterns.map(() => undefined);
    const timer = setTimeout(() => {
      process.kill(-child.pid, "SIGKILL");
      reject(new Error(`${binary}: no line ${patterns[seen.indexOf(undefined)]} in 20 s`));
    }, 20000);
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (d) => {
      out += d;
      const ms = Number(process.hrtime.bigint() - t0) / 1e6;
      patterns.forEach((p, i) => { if (seen[i] === undefined && p.test(out)) seen[i] = ms; });
      if (!seen.includes(undefined)) {
        clearTimeout(timer);
        child.on("exit", () => resolve(seen));
        process.kill(-child.pid, "SIGKILL");
      }
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const home = fs.mkdtempSync(path.join(os.tmpdir(), "kestrova-bench-"));
const trees = ["left", "right"].map((side) => {
  const dir = path.join(home, side);
  fs.mkdirSync(dir);
  for (let i = 0; i < 10; i++) fs.writeFileSync(path.join(dir, `file-${i}.txt`), side);
  return dir;
});
const ready = /CONSOLE LOG page script running/;
const loading = (side) => new RegExp(`FilePanel '${side}': status changed to 'loading'`);
const subjects = [
  ["bare WebKitGTK window", path.join(build, "bench/bare_webview"), [], [ready]],
  ["shell, same trivial page", path.join(build, "bench/shell_startup"), [], [ready]],
  ["shell, the built page up to its first inline line", path.join(build, "bench/page_startup"), [], [ready]],
  ["kestrova (its own page)", path.join(build, "src/kestrova"), trees, [/CONSOLE (LOG|INFO)/, loading("Left"), loading("Right")]],
];
const times = new Map(subjects.map(([name]) => [name, []]));
const bothLoading = [];
try {
  for (let round = 0; round < rounds + 1; round++) {
    for (const [name, binary, args, patterns] of subjects) {
      if (!fs.existsSync(binary)) continue;
      try {
        const [first, ...rest] = await timeToLines(binary, args, patterns, home);
        if (round === 0) continue;  // the first round warms the caches
        times.get(name).push(first);
        if (rest.length) bothLoading.push(Math.max(...rest));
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
              (name === subjects[0][0] ? "" : `, ratio ${(m / base).toFixed(2)} (goal <= 1.2)`));
}
if (bothLoading.length) {
  const m = median(bothLoading);
  console.log(`BENCH start to both panels loading, kestrova with two trees of 10 files: median ${m.toFixed(0)} ms ` +
              `over ${bothLoading.length} runs, ratio ${(m / base).toFixed(2)} to the bare window`);
}
