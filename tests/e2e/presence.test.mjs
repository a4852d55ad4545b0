// The real program with a stand-in chat-app client in its runtime folder: every way of quitting clears the
// activity the launcher shows before the process ends, and ends with status 0.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { writeFileSync, chmodSync, readFileSync, existsSync } from "node:fs";
import { makeDesktop, visibleWindows, waitFor, run, python, tools, binary } from "vh-e2e-harness/harness";
import { startDriver, newSession, invoke, pageReady } from "vh-e2e-harness/webdriver";
import { startIpcFake } from "vh-e2e-harness/ipc";

const clears = (frames) => frames.filter((f) => f.opcode === 1 && !("activity" in f.payload.args));

async function windowId() {
  return waitFor("the window", async () => (await visibleWindows())[0]);
}

const ways = {
  "closing the window": async () => run(python, [join(tools, "close_window.py"), await windowId()]),
  "the quit shortcut": async () => {
    await run("xdotool", ["windowfocus", "--sync", await windowId()]);
    await run("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
  },
  "SIGTERM (log-out)": async (pid) => process.kill(pid, "SIGTERM"),
  "SIGINT": async (pid) => process.kill(pid, "SIGINT"),
  "SIGHUP": async (pid) => process.kill(pid, "SIGHUP"),
};

for (const [way, quit] of Object.entries(ways)) {
  test(`${way} clears the activity before the launcher ends, with status 0`, async () => {
    const desktop = makeDesktop();
    const fake = await startIpcFake(join(desktop.dirs.runtime, "discord-ipc-0"));
    // The driver starts this wrapper, which keeps the launcher's exit status.
    const status = join(desktop.root, "status");
    const wrapper = join(desktop.root, "launcher.sh");
    writeFileSync(wrapper, `#!/bin/sh\n'${binary}' "$@"\necho $? > '${status}'\n`);
    chmodSync(wrapper, 0o755);
    const driver = await startDriver(desktop.env);
    let pid;
    try {
      const session = await newSession(driver, { program: wrapper });
      await pageReady(session);
      const args = { active: true, nickname: "Steve", playersOnline: 3, playersMax: 30 };
      assert.deepEqual(await invoke(session, "sync_discord_presence", args), { ok: null });
      const shown = fake.frames.find((f) => f.payload.args?.activity);
      assert.ok(shown, "the activity reached the client");
      assert.equal(shown.payload.args.activity.state, "Онлайн 3/30 · Steve");
      pid = shown.payload.args.pid;
      const before = fake.frames.length;

      await quit(pid);
      await waitFor("the launcher's end", () => existsSync(status), 20000);
      assert.equal(readFileSync(status, "utf8").trim(), "0");
      const after = fake.frames.slice(before);
      assert.equal(after.length, 1, JSON.stringify(after));
      assert.deepEqual(clears(after).map((f) => f.payload.args), [{ pid }]);
      assert.equal(after[0].connection, shown.connection);
      await waitFor("the socket closed", () => fake.closed.has(shown.connection));
    } finally {
      if (pid && !existsSync(status)) try { process.kill(pid, "SIGKILL"); } catch {}
      await driver.stop();
      await fake.stop();
      desktop.cleanup();
    }
  });
}
