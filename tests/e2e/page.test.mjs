// The real program's page and command bridge, driven through WebKitWebDriver.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync, rmSync, readdirSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { makeDesktop, startDesktopFakes, waitFor, readLines, sleep, repo, run } from "vh-e2e-harness/harness";
import { startDriver, newSession, invoke, pageReady, eventsSeen, openLauncher } from "vh-e2e-harness/webdriver";

const artifacts = join(repo, "tests/e2e/artifacts");
let desktop, fakes, driver, session;

before(async () => {
  desktop = makeDesktop();
  fakes = await startDesktopFakes(desktop.root);
  driver = await startDriver(desktop.env);
  session = await newSession(driver);
  await pageReady(session);
});

after(async () => {
  if (session) await session.close().catch(() => {});
  await driver?.stop();
  await fakes?.stop();
  desktop?.cleanup();
});

test("the page is ours, served from app://localhost with its policy", async () => {
  assert.equal(await session.url(), "app://localhost/index.html");
  assert.equal(await session.title(), "Varnholt Launcher");
  const page = await session.run(`
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true";
    document.head.append(s);
    await new Promise((r) => setTimeout(r, 50));
    return { secure: isSecureContext, inlineRan: window.__inlineRan === true,
             styleNonce: document.querySelector("style[nonce]")?.nonce,
             nonceAttribute: document.querySelector("style[nonce]")?.getAttribute("nonce"),
             background: getComputedStyle(document.documentElement).backgroundColor,
             placeholderState: document.getElementById("state")?.textContent ?? null };`);
  assert.equal(page.secure, true);
  assert.equal(page.inlineRan, false, "an inline script without the hash must not run");
  assert.match(page.styleNonce, /^[A-Za-z0-9+/]{22}==$/, "the style element carries the response's nonce");
  assert.notEqual(page.nonceAttribute, "__VH_CSP_NONCE__");
  assert.notEqual(page.background, "rgba(0, 0, 0, 0)", "the nonced inline style applies");
  // Our placeholder page (before the real one lands) prints the launcher state.
  if (page.placeholderState !== null)
    await waitFor("the state on the page", () =>
      session.run(`return document.getElementById("state").textContent.includes('"appVersion": "1.0.16"');`));
  mkdirSync(artifacts, { recursive: true });
  // The whole X screen, as a person would see it (WebDriver's own snapshot is not needed).
  await run("import", ["-window", "root", join(artifacts, "page.png")]);
});

test("a known command answers its value as JSON text", async () => {
  const r = await invoke(session, "get_launcher_state");
  assert.equal(r.ok.appVersion, "1.0.16");
  assert.equal(r.ok.hasTokens, false);
  assert.equal(typeof r.ok.settings.gameDir, "string");
});

test("unknown, failing and malformed requests reject with the bare error text", async () => {
  assert.deepEqual(await invoke(session, "no_such_command"),
    { error: "Unknown command `no_such_command`", isError: true, text: "Error: Unknown command `no_such_command`" });
  assert.equal((await invoke(session, "Get_Launcher_State")).error, "Unknown command `Get_Launcher_State`");
  const bad = await invoke(session, "open_external_url", { url: "mailto:someone@example.org" });
  assert.equal(bad.error, "Некорректная ссылка");
  assert.equal(bad.isError, true);
  assert.equal((await invoke(session, "plugin:window|set_size", {})).error, "command plugin:window|set_size is not allowed");
  const notString = await session.run(`
    try { await window.webkit.messageHandlers.ipc.postMessage({ cmd: "get_launcher_state" }); return "resolved"; }
    catch (e) { return e.message; }`);
  assert.equal(notString, "Запрос должен быть строкой JSON");
  assert.equal((await invoke(session, "open_external_url", [1])).error,
    "Command `open_external_url` takes an object of named arguments");
});

test("an event emitted from a worker thread reaches the page as arguments", async () => {
  const before = (await eventsSeen(session)).length;
  const hostile = JSON.stringify(`line "quoted" \\ '); alert(1); ('</script>`);
  const r = await invoke(session, "e2e_emit_from_worker", { event: "game-log", payload: hostile });
  assert.deepEqual(r, { ok: null });
  const seen = await waitFor("the event", async () => {
    const all = await eventsSeen(session);
    return all.length > before ? all.slice(before) : null;
  });
  assert.deepEqual(seen, [["game-log", hostile]]);
});

test("thousands of answers and events later the launcher still answers", async () => {
  // Each answer's value lives in the page's own script context; a value from another context corrupts the heap
  // after a few thousand answers, and every event's arguments must be released.
  const big = "x".repeat(10000);
  const r = await session.run(`
    const ask = (cmd, args = {}) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd, args }));
    let ok = 0;
    for (let i = 0; i < 5000; i++) if (JSON.parse(await ask("get_launcher_state")).appVersion === "1.0.16") ok++;
    for (let i = 0; i < 300; i++) {
      const s = JSON.parse(await ask("save_settings", { settings: { ...JSON.parse(await ask("get_launcher_state")).settings, theme: args[0] } }));
      if (s.theme.length === 10000) ok++;
    }
    return ok;`, big);
  assert.equal(r, 5300);
  for (let i = 0; i < 200; i++) await invoke(session, "e2e_emit_from_worker", { event: "game-log", payload: JSON.stringify(big) });
  assert.equal((await invoke(session, "get_launcher_state")).ok.appVersion, "1.0.16");
});

test("open_external_url hands the exact address to the desktop's handler", async () => {
  const url = "https://example.org/путь?a=1&b=two%20words#frag";
  assert.deepEqual(await invoke(session, "open_external_url", { url }), { ok: null });
  const lines = await waitFor("the recording handler", () => readLines(desktop.openLog).length && readLines(desktop.openLog));
  assert.deepEqual(lines, [url]);
  for (const refused of ["HTTPS://example.org", " https://example.org", "file:///etc/passwd", "javascript:alert(1)", ""])
    assert.equal((await invoke(session, "open_external_url", { url: refused })).error, "Некорректная ссылка");
  await sleep(300);
  assert.deepEqual(readLines(desktop.openLog), [url], "refused addresses reach no handler");
});

test("open_game_dir creates the folder and hands it to the folder handler", async () => {
  const state = (await invoke(session, "get_launcher_state")).ok;
  const before = readLines(desktop.openLog).length;
  assert.deepEqual(await invoke(session, "open_game_dir"), { ok: null });
  const lines = await waitFor("the folder", () => readLines(desktop.openLog).length > before && readLines(desktop.openLog));
  // GIO hands a local folder to a %u handler as its path.
  assert.equal(lines.at(-1), state.settings.gameDir);
});

test("a notification reaches the server with quotes and backslashes intact", async () => {
  const title = `Игрок "Steve" \\ вошёл`;
  const body = `Сказал: "привет" \\n <b>не жирный</b> & всё`;
  assert.deepEqual(await invoke(session, "send_native_notification", { title, body }), { ok: null });
  const n = await waitFor("the notification", () => fakes.entries().find((e) => e.kind === "notify"));
  assert.equal(n.summary, title);
  // This server reads markup, so markup characters arrive escaped and show as typed.
  assert.equal(n.body, `Сказал: "привет" \\n &lt;b&gt;не жирный&lt;/b&gt; &amp; всё`);
  assert.equal(n.app, "Varnholt Launcher");
});

test("the page cannot navigate away or open windows", async () => {
  const r = await session.run(`
    const opened = window.open("https://example.org/");
    location.href = "https://example.org/";
    await new Promise((r) => setTimeout(r, 500));
    return { opened: opened === null };`);
  assert.equal(r.opened, true);
  assert.equal(await session.url(), "app://localhost/index.html");
  assert.equal(readLines(desktop.openLog).some((l) => l.includes("example.org/") && !l.includes("путь")), false);
});

test("a page from another origin can call nothing", async () => {
  const server = createServer((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end(`<!doctype html><title>foreign</title><p>foreign</p>`);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const foreignUri = `http://127.0.0.1:${server.address().port}/foreign.html`;
  const other = makeDesktop({ VARNHOLT_E2E_START_URI: foreignUri });
  const otherDriver = await startDriver(other.env);
  const s = await newSession(otherDriver);
  try {
    await waitFor("the foreign page", async () => (await s.url()) === foreignUri);
    for (const [cmd, args] of [["get_launcher_state", {}], ["open_external_url", { url: "https://example.org/x" }],
                               ["send_native_notification", { title: "t", body: "b" }], ["e2e_emit_from_worker", {}]]) {
      const r = await invoke(s, cmd, args);
      assert.equal(r.error, "Команда недоступна для этой страницы", cmd);
    }
    await sleep(300);
    assert.deepEqual(readLines(other.openLog), []);
  } finally {
    await s.close().catch(() => {});
    await otherDriver.stop();
    server.close();
    other.cleanup();
  }
});

test("without a handler for links or folders the opener's own error is answered", async () => {
  const bare = makeDesktop();
  // A copy of /usr/share without its applications folder: no handler for anything, everything else as usual.
  const emptyShare = join(bare.root, "share");
  mkdirSync(emptyShare);
  for (const entry of readdirSync("/usr/share"))
    if (entry !== "applications") symlinkSync(join("/usr/share", entry), join(emptyShare, entry));
  rmSync(join(bare.dirs.config, "mimeapps.list"));
  rmSync(join(bare.dirs["data/applications"], "vh-recorder.desktop"));
  bare.env.XDG_DATA_DIRS = emptyShare;
  bare.env.XDG_CONFIG_DIRS = emptyShare;
  const d = await startDriver(bare.env);
  const s = await newSession(d);
  try {
    await pageReady(s);
    const link = await invoke(s, "open_external_url", { url: "https://example.org/" });
    assert.match(link.error, /^Не удалось открыть ссылку: \S/);
    const dir = await invoke(s, "open_game_dir");
    assert.match(dir.error, /^Не удалось открыть папку: \S/);
    console.log(`# ${link.error} | ${dir.error}`);
  } finally {
    await s.close().catch(() => {});
    await d.stop();
    bare.cleanup();
  }
});

test("the theme button changes the theme in the real window, and the launcher lives", async () => {
  // The suite runs WebKitGTK without its DMA-BUF renderer, where a view transition brings the page down.
  assert.equal(process.env.WEBKIT_DISABLE_DMABUF_RENDERER, "1");
  const { session: s, close } = await openLauncher();
  try {
    const button = '[data-panel="main"] .vh-theme-button';
    const label = () => s.run(`return document.querySelector(${JSON.stringify(button)})?.getAttribute("aria-label") ?? null;`);
    await waitFor("the theme button", async () => (await label()) === "Тема: системная (нажмите для смены)");
    // The page is drawn before its window is shown; a click needs the window on screen.
    await waitFor("the window", async () => (await s.run(`return document.visibilityState;`)) === "visible");
    for (const [theme, rootClass, text] of [["light", "theme-light", "Тема: светлая (нажмите для смены)"],
                                            ["dark", "theme-dark", "Тема: тёмная (нажмите для смены)"]]) {
      await s.click(button);
      await waitFor(`the ${theme} theme`, async () => (await label()) === text);
      // Longer than the theme's fade would last.
      await sleep(800);
      assert.equal(await s.run(`return document.documentElement.className;`), rootClass);
      assert.equal((await invoke(s, "get_launcher_state")).ok.settings.theme, theme);
    }
  } finally {
    await close();
  }
});
