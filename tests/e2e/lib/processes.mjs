// The machine's processes as /proc shows them, and the resident memory of one launcher's family.
import { readFileSync, readdirSync } from "node:fs";

export function processes() {
  const out = [];
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
      out.push({ pid: Number(pid), ppid, comm, rssKb: rss });
    } catch {}
  }
  return out;
}

// The launcher that `parentPid` started (WebKitWebDriver starts it as its child) and its own children, the WebKit
// processes; never another launcher on the machine, which may well come first in /proc.
export function launcherFamily(all, parentPid) {
  const launcher = all.find((p) => p.ppid === parentPid && p.comm.startsWith("varnholt-launch"));
  if (!launcher) throw new Error(`no launcher started by process ${parentPid} is running`);
  return { launcher, family: all.filter((p) => p.pid === launcher.pid || p.ppid === launcher.pid) };
}
