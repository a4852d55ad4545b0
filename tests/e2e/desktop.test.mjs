// The real program on a desktop: window life cycle, exit statuses, the tray over D-Bus.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import {
  makeDesktop, startDesktopFakes, startLauncher, visibleWindows, waitFor, sleep, run, dbusmenu, python, tools,
} from "vh-e2e-harness/harness";
import { invoke, eventsSeen, openLauncher } from "vh-e2e-harness/webdriver";

let fakes, fakesHome;

before(async () => {
  fakesHome = makeDesktop();
  fakes = await startDesktopFakes(fakesHome.root);
});
after(async () => {
  await fakes?.stop();
  fakesHome?.cleanup();
});

async function windowInfo(id) {
  const { stdout: info } = await run("xwininfo", ["-id", id]);
  const { stdout: props } = await run("xprop", ["-id", id, "WM_NAME", "WM_CLASS", "WM_NORMAL_HINTS", "_NET_WM_ICON"]);
  return { info, props };
}

const registrations = () => fakes.entries().filter((e) => e.kind === "tray-register");

// The tray item of the launcher started after `seen` registrations had been made.
async function trayOf(seen) {
  const entries = await waitFor("the tray item", () => (registrations().length > seen ? registrations() : null));
  const { service, path } = entries[seen];
  return { service, path, layout: () => dbusmenu("layout", service, path), click: (l) => dbusmenu("click", service, path, l) };
}

test("the window opens hidden, 440x740, titled, and only when the page asks for it", async () => {
  const desktop = makeDesktop();
  const app = startLauncher(desktop.env);
  try {
    const started = Date.now();
    const ids = await waitFor("the window", async () => {
      const v = await visibleWindows();
      return v.length ? v : null;
    }, 15000, 10);
    const shownAfter = Date.now() - started;
    const { info, props } = await windowInfo(ids[0]);
    assert.match(info, /Width: 440\n/);
    assert.match(info, /Height: 740\n/);
    assert.match(props, /WM_NAME\(\w+\) = "Varnholt Launcher"/);
    assert.match(props, /minimum size: 420 by 680/);
    assert.match(props, /maximum size: 900 by 1000/);
    assert.match(props, /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\)/, "the compiled-in 32x32 icon");
    console.log(`# window shown ${shownAfter} ms after start (the page asked)`);
    await run(python, [join(tools, "close_window.py"), ids[0]]);
    const end = await app.exited;
    assert.equal(end.code, 0, end.stderr);
  } finally {
    app.child.kill("SIGKILL");
    desktop.cleanup();
  }
});

test("a page that never asks still gets its window after about 1.2 s", async () => {
  const desktop = makeDesktop({ VARNHOLT_E2E_START_URI: "data:text/html,<p>no show</p>" });
  const app = startLauncher(desktop.env);
  try {
    const started = Date.now();
    await sleep(700);
    assert.deepEqual(await visibleWindows(), [], "hidden before the fallback");
    await waitFor("the fallback", async () => (await visibleWindows()).length > 0, 10000, 10);
    const at = Date.now() - started;
    assert.ok(at >= 1200, `shown after ${at} ms`);
    console.log(`# fallback showed the window ${at} ms after start`);
  } finally {
    app.child.kill("SIGKILL");
    desktop.cleanup();
  }
});

test("Ctrl+Q quits with status 0, and a second launcher starts beside the first", async () => {
  const a = makeDesktop(), b = makeDesktop();
  const first = startLauncher(a.env);
  const second = startLauncher(b.env);
  try {
    const ids = await waitFor("two windows", async () => {
      const v = await visibleWindows();
      return v.length === 2 ? v : null;
    });
    for (const id of ids) {
      await run("xdotool", ["windowfocus", "--sync", id]);
      await run("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
      await sleep(200);
    }
    assert.equal((await first.exited).code, 0);
    assert.equal((await second.exited).code, 0);
  } finally {
    first.child.kill("SIGKILL");
    second.child.kill("SIGKILL");
    a.cleanup();
    b.cleanup();
  }
});

test("a context that cannot be built ends with 101 and one line on standard error", async () => {
  const desktop = makeDesktop({ VARNHOLT_E2E_FAIL_CONTEXT: "1" });
  const app = startLauncher(desktop.env);
  const end = await app.exited;
  desktop.cleanup();
  assert.equal(end.code, 101);
  const lines = end.stderr.split("\n").filter(Boolean);
  assert.equal(lines.length, 1, end.stderr);
  assert.match(lines[0], /application context failed/);
});

test("the tray menu has its items, and Выйти ends the launcher with 0", async () => {
  // A page of our own tells the tray the server's status at once; a blank one leaves the menu as the back end
  // builds it.
  const desktop = makeDesktop({ VARNHOLT_E2E_START_URI: "data:text/html,<p>tray</p>" });
  const seen = registrations().length;
  const app = startLauncher(desktop.env);
  try {
    const tray = await trayOf(seen);
    const layout = await waitFor("the tray menu", async () => {
      try {
        const l = await tray.layout();
        return l.items.length ? l : null;
      } catch {
        return null;
      }
    });
    assert.equal(layout.title, "Varnholt Launcher");
    assert.equal(layout.status, "Active");
    assert.match(layout.icon, /varnholt-launcher\/tray-icon\.png$/);
    assert.deepEqual(layout.items.map(({ label, enabled, type }) => ({ label, enabled, type })), [
      { label: "Brightmoor #1 · Подключение...", enabled: false, type: "standard" },
      { label: "", enabled: true, type: "separator" },
      { label: "Играть", enabled: true, type: "standard" },
      { label: "Открыть лаунчер", enabled: true, type: "standard" },
      { label: "", enabled: true, type: "separator" },
      { label: "Выйти", enabled: true, type: "standard" },
    ]);
    await tray.click("Выйти");
    const end = await app.exited;
    assert.equal(end.code, 0, end.stderr);
  } finally {
    app.child.kill("SIGKILL");
    desktop.cleanup();
  }
});

test("update_tray_status changes the tray, and Играть shows the window and tells the page", async () => {
  const seen = registrations().length;
  const { session, close } = await openLauncher();
  try {
    const tray = await trayOf(seen);
    // The page reports its own status too; sending ours on each look keeps the check independent of it.
    const report = async (args, status) => waitFor(status, async () => {
      assert.deepEqual(await invoke(session, "update_tray_status", args), { ok: null });
      const l = await tray.layout();
      return l.items[0].label === status ? l.items : null;
    });
    let items = await report({ online: 5, maxPlayers: 40, latencyMs: 37, serverOnline: true, gameRunning: true },
      "Brightmoor #1 · 5/40 · 37 мс");
    assert.deepEqual([items[2].label, items[2].enabled], ["Игра запущена", false]);
    items = await report({ serverOnline: false, gameRunning: false }, "Brightmoor #1 · Офлайн");
    assert.deepEqual([items[2].label, items[2].enabled], ["Играть", true]);

    const before = (await eventsSeen(session)).length;
    await tray.click("Играть");
    const events = await waitFor("tray-launch", async () => {
      const all = (await eventsSeen(session)).slice(before).filter(([name]) => name === "tray-launch");
      return all.length ? all : null;
    });
    assert.deepEqual(events, [["tray-launch", "null"]]);
    assert.equal((await visibleWindows()).length, 1);
  } finally {
    await close();
  }
});
