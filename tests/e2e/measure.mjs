// On-demand figures (not a test): time from start to the page's first contentful paint (the web view's own Paint
// Timing entry, so the page needs no mark of its own), and resident memory of the launcher with its WebKit
// processes. Run inside xvfb-run + dbus-run-session, like the tests:
//   xvfb-run -a dbus-run-session -- node measure.mjs [runs]
import { makeDesktop, waitFor, sleep } from "vh-e2e-harness/harness";
import { processes, launcherFamily } from "vh-e2e-harness/processes";
import { startDriver, newSession } from "vh-e2e-harness/webdriver";

const runs = Number(process.argv[2] ?? 5);

function spread(values) {
  const v = [...values].sort((a, b) => a - b);
  const n = v.length;
  const median = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return { min: v[0], median, max: v[n - 1] };
}

const paints = [];
const rss = [];
for (let i = 0; i < runs; i++) {
  const desktop = makeDesktop();
  const driver = await startDriver(desktop.env);
  const started = Date.now();
  const session = await newSession(driver);
  const paintAt = await waitFor("first paint", () =>
    session.run(`const p = performance.getEntriesByName("first-contentful-paint")[0];
                 return p ? performance.timeOrigin + p.startTime : null;`), 15000, 5);
  await sleep(2000);
  const { launcher, family } = launcherFamily(processes(), driver.pid);
  const total = family.reduce((s, p) => s + p.rssKb, 0);
  paints.push(Math.round(paintAt - started));
  rss.push(Math.round(total / 1024));
  console.log(JSON.stringify({
    firstPaintMs: paints.at(-1),
    rssMb: rss.at(-1),
    pid: launcher.pid,
    parts: Object.fromEntries(family.map((p) => [p.comm, Math.round(p.rssKb / 1024)])),
  }));
  await session.close().catch(() => {});
  await driver.stop();
  desktop.cleanup();
}
console.log(JSON.stringify({ runs, firstPaintMs: spread(paints), rssMb: spread(rss) }));
