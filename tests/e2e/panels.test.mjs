// The settings, optional-mods and screenshots panels in the real window: every panel in both themes (the
// system's, under "system") at 440x740 kept as pictures, the real clipboard, and saves through the real back end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor, sleep, repo, run, python, tools, visibleWindows } from "vh-e2e-harness/harness";
import { invoke, openLauncher } from "vh-e2e-harness/webdriver";
import { drawPicture, installStandIn, standInCalls } from "vh-e2e-harness/stand-in";

const artifacts = join(repo, "tests/e2e/artifacts/panels");
const NOW = Date.now();

const SESSION = {
  allowed: true, needsNickname: false, userId: "u-4821", nickname: "Steve_BR", uuid: "5f1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e",
  yggdrasilAccessToken: "tok", serverHost: "brightmoor.varnholt.example", serverPort: 25565, tier: "premium",
};
const MODS = [
  { id: "journeymap", name: "JourneyMap", version: "5.1.4", category: "Карта", description: "Мини-карта, метки и карта мира в браузере", defaultEnabled: true, conflictsWith: ["voxelmap"] },
  { id: "voxelmap", name: "VoxelMap", version: "1.7.10", category: "Карта", description: "Лёгкая мини-карта", defaultEnabled: false, conflictsWith: ["journeymap"] },
  { id: "nei", name: "NotEnoughItems", version: "1.0.5", category: "Интерфейс", description: "Рецепты и поиск предметов", defaultEnabled: true, conflictsWith: [] },
  { id: "waila", name: "Waila", version: "1.5.10", category: "Интерфейс", description: "Подсказка о блоке под прицелом", defaultEnabled: true, conflictsWith: [] },
  { id: "damage-indicators", name: "Damage Indicators", category: "", description: "Здоровье мобов над головой", defaultEnabled: false, conflictsWith: [] },
];
const SHOTS = [
  { filename: "2026-03-02_12.00.00.png", sizeBytes: 4_100_000, modifiedAtMs: NOW - 3_600_000 },
  { filename: "2026-03-01_21.14.09.png", sizeBytes: 2_300_000, modifiedAtMs: NOW - 90_000_000 },
  { filename: "2026-02-27_18.40.51.png", sizeBytes: 2_100_000, modifiedAtMs: NOW - 400_000_000 },
];

/** The real launcher under WebKitWebDriver, on a desktop that prefers `scheme`. */
const openWindow = (scheme) => openLauncher({ GTK_THEME: scheme === "dark" ? "Adwaita:dark" : "Adwaita" });

/** The stand-in answers for what this test drives through commands the back end does not serve here. */
async function signedIn(session) {
  const pictures = {};
  const looks = [[4000, 3000, "#5aa9e6", "#2f6b3a"], [1920, 1080, "#f6c26b", "#8c3b2a"], [1920, 1080, "#7d6bd6", "#1d2a4a"]];
  for (const [i, [w, h, a, b]] of looks.entries()) pictures[SHOTS[i].filename] = await drawPicture(session, w, h, a, b);
  const small = await drawPicture(session, 640, 360, "#3f8f5a", "#1b3b2a");
  await installStandIn(session, {
    login_varnholt: { value: SESSION },
    refresh_mc_session: { value: SESSION },
    get_cloud_backup_meta: { value: { exists: true, updatedAt: NOW - 7_200_000, waypointCount: 14 } },
    get_optional_mods: { value: MODS },
    list_local_screenshots: { value: SHOTS },
    read_local_screenshot: { pick: "filename", values: pictures },
    get_gallery: { value: { items: [
      { id: "g1", imageUrl: small, caption: "Замок у реки", authorName: "Steve_BR", createdAt: NOW - 86_400_000 },
      { id: "g2", imageUrl: pictures[SHOTS[1].filename], caption: "", authorName: "Alex", createdAt: NOW - 3 * 86_400_000 },
    ] } },
    upload_screenshot: { value: { item: { id: "s1", imageUrl: "https://brightmoor.varnholt.example/s/9f2c.jpg" } }, delayMs: 1500 },
  });
  await session.click(".vh-login .vh-button--primary");
  await waitFor("the dashboard", () => session.run(`return !!document.querySelector(".vh-play");`));
}

const shown = (session, panel) =>
  waitFor(`the ${panel} panel`, () =>
    session.run(`return !!document.querySelector('[data-panel="' + args[0] + '"].vh-panel--active');`, panel));

// Every slide, fade and entrance has ended (endless loops aside) and a frame has been drawn since; then exactly
// one panel is visible.
async function settled(session) {
  await waitFor("the window to settle", () => session.run(`
    const moving = document.getAnimations().filter((a) =>
      a.playState === "running" && a.effect?.getComputedTiming().endTime !== Infinity);
    if (moving.length > 0) return false;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;`));
  return session.run(`return [...document.querySelectorAll(".vh-panel")]
    .filter((p) => getComputedStyle(p).visibility === "visible").map((p) => p.dataset.panel);`);
}

// The window as the X server shows it (WebDriver's own snapshot stalls in this web view once the window is shown),
// once it has settled; `panel`: the one panel that must show.
async function keep(session, name, panel) {
  mkdirSync(artifacts, { recursive: true });
  assert.deepEqual(await settled(session), [panel], `only the ${panel} panel shows in ${name}`);
  await sleep(150); // the drawn frame reaches the X server
  const [id] = await visibleWindows();
  const path = join(artifacts, `${name}.png`);
  await run("import", ["-window", id, path]);
  const png = readFileSync(path);
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

// Back to "main", and at once, while the dashboard still slides in, the gear: it must open the settings.
async function backThenGear(session, panel) {
  await session.click(`[data-panel="${panel}"] .vh-back-button`);
  await session.click('[data-panel="main"] .vh-gear-button');
  await waitFor(`the settings right after coming back from ${panel}`, () =>
    session.run(`return document.querySelector(".vh-panel--active")?.dataset.panel === "settings";`), 3000);
  await settled(session);
  await session.click('[data-panel="settings"] .vh-back-button');
  await shown(session, "main");
}

const scrollPanel = (session, panel, to) =>
  session.run(`const el = document.querySelector('[data-panel-scroll="' + args[0] + '"]');
               el.scrollTop = args[1] === "end" ? el.scrollHeight : args[1]; return el.scrollTop;`, panel, to);

const clipboardText = async (env) => (await run(python, [join(tools, "clipboard.py")], { env })).stdout;

for (const scheme of ["light", "dark"]) {
  test(`every panel in the ${scheme} system theme, kept as pictures; no policy violation`, async () => {
    const w = await openWindow(scheme);
    const { session } = w;
    try {
      await waitFor("the sign-in card", () => session.run(`return !!document.querySelector(".vh-login");`));
      assert.equal((await invoke(session, "get_launcher_state")).ok.settings.theme, "system");
      assert.equal(await session.run(`return document.documentElement.className;`), `theme-${scheme}`, "the page follows the system");
      const sizes = [await keep(session, `${scheme}-1-login`, "main")];
      await signedIn(session);
      sizes.push(await keep(session, `${scheme}-2-dashboard`, "main"));

      await session.click('[data-panel="main"] .vh-gear-button');
      await shown(session, "settings");
      sizes.push(await keep(session, `${scheme}-3-settings-top`, "settings"));
      await scrollPanel(session, "settings", 720);
      sizes.push(await keep(session, `${scheme}-4-settings-middle`, "settings"));
      await scrollPanel(session, "settings", "end");
      sizes.push(await keep(session, `${scheme}-5-settings-end`, "settings"));
      await session.click('[data-panel="settings"] .vh-back-button');
      await shown(session, "main");

      await session.click(".vh-nav-card--mods");
      await shown(session, "mods");
      await waitFor("the mods", () => session.run(`return document.querySelectorAll(".vh-mod-row").length === 5;`));
      sizes.push(await keep(session, `${scheme}-6-mods`, "mods"));
      await backThenGear(session, "mods");

      await session.click(".vh-nav-card--screenshots");
      await shown(session, "screenshots");
      await waitFor("the pictures", () => session.run(`return document.querySelectorAll(".vh-local-shot img").length === 3;`));
      sizes.push(await keep(session, `${scheme}-7-screenshots`, "screenshots"));
      await session.click('[data-panel="screenshots"] [role="tab"]:nth-child(2)');
      await waitFor("the gallery", () => session.run(`return document.querySelectorAll(".vh-gallery-card img").length === 2;`));
      sizes.push(await keep(session, `${scheme}-8-gallery`, "screenshots"));
      await backThenGear(session, "screenshots");

      for (const size of sizes) assert.deepEqual(size, [440, 740]);
      assert.equal(await session.run(`return document.documentElement.className;`), `theme-${scheme}`);
      assert.deepEqual(await session.run(`return window.__vhE2eCsp;`), [], "no content-security violation, load included");
    } finally {
      await w.close();
    }
  });
}

test("a 4000x3000 shot goes up as 1440x1080 and its link lands on the desktop's clipboard", async () => {
  const w = await openWindow("light");
  const { session, desktop } = w;
  try {
    await signedIn(session);
    await session.click(".vh-nav-card--screenshots");
    await shown(session, "screenshots");
    const card = `.vh-local-shot:has([data-filename="${SHOTS[0].filename}"])`;
    await waitFor("the picture", () => session.run(`return !!document.querySelector(args[0] + " img");`, card));
    // The upload answers 1.5 s after the click, long after the click's own moment has passed.
    await session.click(`${card} .vh-button--secondary`);
    const notice = await waitFor("the notice", () => session.run(`return document.querySelector(".vh-toast:not(.vh-toast--leaving)")?.textContent ?? "";`));
    assert.equal(notice, "Прямая ссылка на скриншот скопирована");
    assert.equal(await clipboardText(desktop.env), "https://brightmoor.varnholt.example/s/9f2c.jpg");
    const [upload] = await standInCalls(session, "upload_screenshot");
    assert.equal(upload.args.publishToGallery, false);
    const sent = join(desktop.root, "sent.img");
    writeFileSync(sent, Buffer.from(upload.args.imageBase64, "base64"));
    // This web view writes no WebP: the picture goes as JPEG.
    assert.equal((await run("identify", ["-format", "%m %w %h", sent])).stdout, "JPEG 1440 1080");

    await session.click('[data-panel="screenshots"] [role="tab"]:nth-child(2)');
    await waitFor("the gallery", () => session.run(`return document.querySelectorAll(".vh-gallery-card").length === 2;`));
    await session.click('.vh-gallery-card [aria-label="Скопировать ссылку"]');
    await waitFor("the copy", async () => (await clipboardText(desktop.env)).startsWith("data:image/png;base64,"));
  } finally {
    await w.close();
  }
});

test("settings chosen in the real window are what the back end keeps", async () => {
  const w = await openWindow("light");
  const { session } = w;
  try {
    await signedIn(session);
    await session.click('[data-panel="main"] .vh-gear-button');
    await shown(session, "settings");
    const saved = async () => (await invoke(session, "get_launcher_state")).ok.settings;
    await session.click('[data-panel="settings"] [role="switch"][aria-label="Показывать статус в Discord"]');
    await waitFor("the switch saved", async () => (await saved()).discordRpc === false);
    await session.click('[data-panel="settings"] [aria-label="Тема оформления"] [role="radio"]:nth-child(3)');
    await waitFor("the theme saved", async () => (await saved()).theme === "dark");
    assert.equal(await session.run(`return document.documentElement.className;`), "theme-dark");
    // The real preset command writes the game's option files and answers the settings it stored.
    await session.click('[data-panel="settings"] [aria-label="Пресет производительности"] [role="radio"]:nth-child(1)');
    const notice = await waitFor("the preset", () => session.run(`return document.querySelector(".vh-toast")?.textContent?.startsWith("Пресет") ? document.querySelector(".vh-toast").textContent : "";`), 30000);
    const after = await saved();
    assert.equal(after.graphicsPreset, "laptop");
    assert.equal(notice, `Пресет «Ноутбук» применён (ОЗУ: ${String(Math.round(after.ramMb / 102.4) / 10).replace(/\.0$/, "")} ГБ)`);
    assert.equal(after.discordRpc, false, "the preset keeps the switch");
    assert.equal(after.theme, "dark");
  } finally {
    await w.close();
  }
});
