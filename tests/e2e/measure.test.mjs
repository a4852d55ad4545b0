// measure.mjs gives the figures of the launcher it started, not of another one running on the machine (other
// test runs, the player's own), which may come first in /proc.
import { test } from "node:test";
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { run } from "vh-e2e-harness/harness";
import { launcherFamily } from "vh-e2e-harness/processes";

const here = dirname(fileURLToPath(import.meta.url));

test("the family measured is the one the driver started, whatever launcher comes first", () => {
  const p = (pid, ppid, comm) => ({ pid, ppid, comm, rssKb: pid });
  const table = [
    p(100, 1, "varnholt-launch"), p(101, 100, "WebKitWebProcess"),  // someone else's, listed first
    p(200, 1, "WebKitWebDriver"), p(201, 200, "varnholt-launch"), p(202, 201, "WebKitWebProcess"),
    p(203, 201, "WebKitNetworkP"), p(204, 202, "unrelated"),
  ];
  const { launcher, family } = launcherFamily(table, 200);
  assert.equal(launcher.pid, 201);
  assert.deepEqual(family.map((x) => x.pid), [201, 202, 203]);
  assert.throws(() => launcherFamily(table, 999), /no launcher started by process 999/);
});

test("a run measures the launcher with its WebKit processes", async () => {
  const { stdout } = await run(process.execPath, [join(here, "measure.mjs"), "1"], { env: process.env });
  const first = JSON.parse(stdout.split("\n")[0]);
  assert.ok("varnholt-launch" in first.parts, stdout);
  assert.ok(Object.keys(first.parts).some((name) => name.startsWith("WebKit")), stdout);
});
