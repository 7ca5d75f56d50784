// What /proc tells of the benchmarks' processes.
import fs from "node:fs";

// The direct children of `pid`, each as {pid, comm}.
export function childrenOf(pid) {
  const out = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid) out.push({ pid: Number(name), comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// The web processes of the app whose process is `pid`: below it, or below
// the sandbox's launcher when WebKit's sandbox is on.
export function webProcessesOf(pid) {
  const below = [];
  const walk = (parent) => childrenOf(parent).forEach((p) => { below.push(p); walk(p.pid); });
  walk(pid);
  return below.filter((p) => p.comm.startsWith("WebKitWebProces"));
}

// Resident size now and at its peak, in MiB.
export function memoryOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? NaN);
  return { rss: kb("VmRSS") / 1024, hwm: kb("VmHWM") / 1024 };
}
