// The dashboard's server and profile cards in the real window: signed in against a loopback account service,
// the skin figure drawn from the service's image, both themes, no policy violation. Screenshots of the cards
// go to tests/e2e/artifacts/ (not committed).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDesktop, startDesktopFakes, waitFor, sleep, repo, run, dbusmenu } from "vh-e2e-harness/harness";
import { startDriver, newSession, invoke, pageReady } from "vh-e2e-harness/webdriver";
import { COLORS, cape, classicSkin } from "../../frontend/tests/page/skins.mjs";

const artifacts = join(repo, "tests/e2e/artifacts");
const TOKEN = "e2e-access-token";
let service, desktop, fakes, driver, session;

// Only the members the session record has: the back end reads it strictly.
function sessionRecord(base) {
  return {
    allowed: true, userId: 4821, emailMasked: "s***@mail.ru", needsNickname: false, nickname: "Steve_BR",
    uuid: "5f1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e", tier: "premium", skinUrl: `${base}/skins/steve.png`, skinModel: "default",
    capeUrl: `${base}/skins/cape.png`, playtimeSeconds: 93720, lastSeenAt: Date.now() - 3_600_000, joins: 12,
    stats: { blocksMined: 15234, distanceKm: 87, mobKills: 412, deaths: 9 }, mapUrl: `${base}/map/`,
    yggdrasilUrl: `${base}/yggdrasil`, yggdrasilAccessToken: "ygg", yggdrasilClientToken: "client",
    serverHost: "127.0.0.1", serverPort: 25565, serverName: "Varnholt Brightmoor #1",
  };
}

function statusRecord() {
  const now = Date.now();
  return {
    online: true, host: "127.0.0.1", port: 1, playersOnline: 3, playersMax: 30, tps: 19.7,
    playerSample: [{ id: 1, name: "Alex", tier: "premium" }, { id: 2, name: "Dan", tier: "admin" }, { id: 3, name: "Mia" }],
    history24h: [1, 3, 2, 5, 3].map((players, i) => ({ ts: now - (4 - i) * 3_600_000, online: true, players, tps: 19.5 })),
  };
}

function startAccountService() {
  const seen = [];
  const images = { "/skins/steve.png": classicSkin(64), "/skins/cape.png": cape() };
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://127.0.0.1").pathname;
    seen.push(`${req.method} ${path}`);
    req.resume();
    const json = (status, value) => {
      res.writeHead(status, { "content-type": "application/json" });
      res.end(JSON.stringify(value));
    };
    if (req.method === "POST" && path === "/api/launcher/session") {
      if (req.headers.authorization !== `Bearer ${TOKEN}`) return json(401, { error: "unauthorized" });
      return json(200, sessionRecord(service.base));
    }
    if (req.method === "GET" && path === "/api/launcher/status") return json(200, statusRecord());
    if (req.method === "GET" && images[path]) {
      res.writeHead(200, { "content-type": "image/png", "access-control-allow-origin": "*" });
      return res.end(images[path]);
    }
    json(404, { error: "not found" });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    resolve({ base: `http://127.0.0.1:${server.address().port}`, seen, close: () => new Promise((r) => server.close(r)) });
  }));
}

before(async () => {
  service = await startAccountService();
  desktop = makeDesktop();
  const folder = join(desktop.dirs.config, "varnholt-minecraft");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const state = {
    settings: {
      gameDir: join(desktop.dirs.data, "VarnholtMinecraft"), ramMb: 4096, mcAuthUrl: service.base, theme: "light",
      autoConnect: false, closeOnLaunch: true, discordRpc: true, notifyPlayerJoin: true, graphicsPreset: "balanced",
      javaOverride: null, enabledOptionalMods: null,
    },
    tokens: { accessToken: TOKEN, refreshToken: "e2e-refresh", accessExpiresAt: Math.floor(Date.now() / 1000) + 3600 },
  };
  writeFileSync(join(folder, "state.json"), JSON.stringify(state, null, 2), { mode: 0o600 });
  fakes = await startDesktopFakes(desktop.root);
  driver = await startDriver(desktop.env);
  session = await newSession(driver);
  await pageReady(session);
});

after(async () => {
  if (session) await session.close().catch(() => {});
  await driver?.stop();
  await fakes?.stop();
  await service?.close();
  desktop?.cleanup();
});

const page = (body, ...args) => session.run(body, ...args);

// The window as a person sees it, with `css` scrolled to the top of its panel.
async function shoot(css, name) {
  await page(`document.querySelector(${JSON.stringify(css)}).scrollIntoView({ block: "start" });`);
  await sleep(400);
  mkdirSync(artifacts, { recursive: true });
  await run("import", ["-window", "root", "-crop", "440x740+0+0", join(artifacts, `${name}.png`)]);
}

test("signed in, the dashboard shows the server card and the profile card with the player's skin", async () => {
  await waitFor("the dashboard", () => page(`return !!document.querySelector(".vh-profile .vh-skin-viewer");`), 20000);
  assert.ok(service.seen.includes("POST /api/launcher/session"));
  const profile = await page(`return {
    nickname: document.querySelector(".vh-profile__nickname").textContent,
    id: document.querySelector(".vh-profile__id").textContent,
    tier: document.querySelector(".vh-tier-badge").textContent,
    stats: [...document.querySelectorAll(".vh-stats__value")].map((e) => e.textContent),
    cape: document.querySelector(".vh-skin-viewer__cape-button")?.textContent ?? null };`);
  assert.deepEqual(profile, { nickname: "Steve_BR", id: "ID 4821 · s***@mail.ru", tier: "Premium", stats: ["15234", "87 км", "412", "9"], cape: "Плащ" });

  // The skin came from the service's address, and the canvas wears it.
  await waitFor("the skin", () => page(`return document.querySelector(".vh-skin-viewer").dataset.texture === "skin";`));
  assert.ok(service.seen.includes("GET /skins/steve.png"));
  const torso = await page(`
    const c = document.querySelector(".vh-skin-viewer__canvas");
    const k = c.width / 176;
    return [...c.getContext("2d").getImageData(Math.round(84 * k), Math.round(89 * k), 1, 1).data];`);
  assert.ok(COLORS.torsoFront.every((v, i) => Math.abs(torso[i] - v) <= 3) && torso[3] === 255, `torso pixel ${torso}`);

  // The server card: what the back end answers today decides whether it is up.
  const status = await invoke(session, "get_server_status");
  const card = () => page(`return {
    title: document.querySelector(".vh-server__title").textContent,
    pill: document.querySelector(".vh-status-pill").textContent,
    disabled: document.querySelector(".vh-status-pill").disabled,
    tags: document.querySelectorAll(".vh-server .vh-tag").length };`);
  const expected = status.ok?.online === true
    ? { pill: status.ok.latencyMs === undefined ? "3/30" : `3/30${status.ok.latencyMs} мс`, disabled: false }
    : { pill: "Офлайн", disabled: true };
  await waitFor("the status on the card", async () => (await card()).pill === expected.pill);
  assert.deepEqual(await card(), { title: "Varnholt Brightmoor #1", tags: 9, ...expected });
});

test("the figure turns with the mouse in the real window", async () => {
  await session.drag(".vh-skin-viewer", 100, 0);
  await waitFor("the turn", async () => (await page(`return document.querySelector(".vh-skin-viewer").dataset.yaw;`)) === "59");
  const turn = async () => {
    await session.click(".vh-skin-viewer__cape-button");
    return page(`const v = document.querySelector(".vh-skin-viewer");
      return [v.dataset.yaw, v.querySelector(".vh-skin-viewer__cape-button").textContent];`);
  };
  assert.deepEqual(await turn(), ["156", "Спереди"]);
  assert.deepEqual(await turn(), ["-26", "Плащ"]);
});

test("the page's pushes reach the tray", async () => {
  const registered = await waitFor("the tray item", () => fakes.entries().find((e) => e.kind === "tray-register"));
  const status = await invoke(session, "get_server_status");
  const label = status.ok?.online === true ? /^Brightmoor #1 · 3\/30/ : /^Brightmoor #1 · Офлайн$/;
  await waitFor("the status line", async () => {
    const layout = await dbusmenu("layout", registered.service, registered.path).catch(() => null);
    return layout && label.test(layout.items[0]?.label ?? "");
  });
});

test("both cards in both themes, without a policy violation", async () => {
  for (const theme of ["light", "dark"]) {
    if (theme === "dark") {
      await session.click('[data-panel="main"] .vh-theme-button');
      await waitFor("the dark theme", async () => (await page(`return document.documentElement.className;`)) === "theme-dark");
    }
    assert.equal(await page(`return document.documentElement.className;`), `theme-${theme}`);
    await shoot(".vh-server", `cards-server-${theme}`);
    await shoot(".vh-profile", `cards-profile-${theme}`);
  }
  assert.deepEqual(await page(`return window.__vhE2eCsp;`), []);
  // The recorder does see a violation: a style attribute is one under the page's policy.
  await page(`
    const probe = document.createElement("div");
    probe.innerHTML = '<span style="color: red">probe</span>';
    document.body.append(probe);
    await new Promise((r) => setTimeout(r, 100));
    probe.remove();`);
  const seen = await page(`return window.__vhE2eCsp.map((v) => v.directive);`);
  assert.equal(seen.length, 1);
  assert.match(seen[0], /^style-src/);
});
