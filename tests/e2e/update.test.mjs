// The real program updates itself: a newer release, signed with a key made for this run, is served from a loopback
// host; the launcher installed in a throw-away folder downloads it, replaces its own executable and restarts into
// it, and the restarted launcher answers with the new version.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { copyFileSync, chmodSync, mkdirSync, readFileSync, readlinkSync, readdirSync } from "node:fs";
import { createHash } from "node:crypto";
import { join } from "node:path";
import {
  makeDesktop, startLauncher, waitFor, sleep, run, repo, binary, freePort, visibleWindows, python, tools,
} from "vh-e2e-harness/harness";
import { startDriver, newSession, invoke, pageReady, eventsSeen } from "vh-e2e-harness/webdriver";

const nextBinary = process.env.LAUNCHER_NEXT_BINARY ?? join(repo, "build/e2e/src/shell/varnholt-launcher-next");
const sha256 = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");

// The release host: the manifest, and the bundle in pieces with its last piece held back until `release()`.
async function startReleaseHost(dir) {
  let release;
  const released = new Promise((r) => { release = r; });
  const requests = [];
  const server = createServer(async (req, res) => {
    requests.push(req.url);
    if (req.url === "/app/minecraft/latest.json") {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(readFileSync(join(dir, "latest.json")));
      return;
    }
    const name = readdirSync(dir).find((n) => n.endsWith(".tar.gz"));
    if (req.url !== `/files/${name}`) {
      res.writeHead(404);
      res.end();
      return;
    }
    const body = readFileSync(join(dir, name));
    res.writeHead(200, { "content-type": "application/gzip", "content-length": body.length });
    const piece = 256 * 1024;
    const held = body.length - piece;
    for (let at = 0; at < held; at += piece) {
      res.write(body.subarray(at, Math.min(at + piece, held)));
      await sleep(5);
    }
    await released;
    res.end(body.subarray(held));
  });
  const port = await new Promise((r) => server.listen(0, "127.0.0.1", () => r(server.address().port)));
  return { port, requests, release: () => release(), stop: () => new Promise((r) => { server.close(r); server.closeAllConnections(); }) };
}

test("a newer signed release is installed over the running launcher, which restarts into it", async () => {
  const desktop = makeDesktop();
  const keyDir = join(desktop.root, "key");
  const releaseDir = join(desktop.root, "release");
  const installed = join(desktop.root, "bin/varnholt-launcher");
  mkdirSync(keyDir);
  mkdirSync(join(desktop.root, "bin"));
  copyFileSync(binary, installed);
  chmodSync(installed, 0o755);
  const oldSum = sha256(installed);
  assert.notEqual(sha256(nextBinary), oldSum, "the newer release is another executable");

  await run("minisign", ["-G", "-W", "-p", join(keyDir, "t.pub"), "-s", join(keyDir, "t.key")]);
  const pubkey = readFileSync(join(keyDir, "t.pub")).toString("base64");
  const host = await startReleaseHost(releaseDir);
  await run("python3", [join(repo, "tools/make-release"), "--version", "1.0.17", "--key", join(keyDir, "t.key"),
    "--base-url", `http://127.0.0.1:${host.port}/files/`, "--out", releaseDir, "--bundle", `linux-x86_64=${nextBinary}`,
    "--notes", "Исправления и улучшения", "--pub-date", "2025-03-01T09:30:00Z"]);

  const inspector = `127.0.0.1:${await freePort()}`;
  const env = {
    ...desktop.env,
    WEBKIT_INSPECTOR_SERVER: inspector,
    VARNHOLT_E2E_ENDPOINTS: `update_endpoint=http://127.0.0.1:${host.port}/app/minecraft/latest.json\nupdate_pubkey=${pubkey}`,
  };
  const app = startLauncher(env, installed);
  let driver, second;
  try {
    driver = await startDriver(env, [`--target=${inspector}`]);
    const session = await newSession(driver, { attach: true });
    await pageReady(session);

    assert.deepEqual((await invoke(session, "check_update")).ok, {
      available: true, currentVersion: "1.0.16", version: "1.0.17", notes: "Исправления и улучшения",
      pubDate: "2025-03-01 9:30:00.0 +00:00:00",
    });

    // The page's own way of asking; its promise never settles, as the launcher restarts.
    await session.run(`window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: "install_update", args: {} }))
      .then((v) => { window.__installAnswer = v; }, (e) => { window.__installAnswer = String(e); }); return true;`);
    const progress = await waitFor("update-progress while the bundle arrives", async () => {
      const seen = (await eventsSeen(session)).filter(([name]) => name === "update-progress").map(([, p]) => JSON.parse(p));
      return seen.length >= 3 && seen.at(-1).percent > 0 ? seen : null;
    }, 30000, 20);
    const total = progress[0].total;
    assert.equal(total, readFileSync(join(releaseDir, "varnholt-launcher_1.0.17_linux-x86_64.tar.gz")).length);
    for (let i = 1; i < progress.length; i++) {
      assert.ok(progress[i].downloaded > progress[i - 1].downloaded);
      assert.ok(progress[i].percent >= progress[i - 1].percent);
      assert.equal(progress[i].total, total);
    }
    assert.ok(progress.at(-1).percent < 100, "the last piece is still held back");
    assert.equal(await session.run(`return window.__installAnswer ?? null;`), null);
    assert.equal(sha256(installed), oldSum, "nothing is replaced before the whole bundle is verified");
    host.release();

    // The same process now runs the new file: /proc names it by its path (no longer "(deleted)"). The file is
    // read first: read before the rename, the old executable's link would still carry the plain path.
    await waitFor("the restart into the new executable", () => {
      try {
        return sha256(installed) === sha256(nextBinary) && readlinkSync(`/proc/${app.child.pid}/exe`) === installed;
      } catch {
        return false;
      }
    }, 30000, 50);
    assert.equal(app.child.exitCode, null, "restarted in place, not ended");
    assert.deepEqual(readdirSync(join(desktop.root, "bin")), ["varnholt-launcher"]);
    await driver.stop();

    second = await startDriver(env, [`--target=${inspector}`]);
    // A session asked for before the restarted page is up would wait for ever: wait for its window first.
    await waitFor("the restarted window", async () => (await visibleWindows()).length > 0, 30000, 100);
    const restarted = await newSession(second, { attach: true });
    await pageReady(restarted);
    assert.equal((await invoke(restarted, "get_launcher_state")).ok.appVersion, "1.0.17");
    assert.deepEqual((await invoke(restarted, "check_update")).ok,
      { available: false, currentVersion: "1.0.17", version: null, notes: null, pubDate: null });
    assert.equal(host.requests.filter((u) => u.startsWith("/files/")).length, 1, "the bundle was fetched once");
    await run(python, [join(tools, "close_window.py"), (await visibleWindows())[0]]);
    const end = await app.exited;
    assert.equal(end.code, 0, end.stderr);
  } finally {
    await driver?.stop();
    await second?.stop();
    app.child.kill("SIGKILL");
    await host.stop();
    desktop.cleanup();
  }
});
