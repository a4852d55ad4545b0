// Shared set-up of the page tests: Debian's chromium through playwright-core, the built page on a loopback
// server with the shell's policy, the stand-in bridge, and the page's clock under the test's control.
import assert from 'node:assert/strict';
import { readFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const frontendDir = join(here, '..', '..');
export const artifactsDir = join(frontendDir, 'test-artifacts');
const fakeBridge = readFileSync(join(here, 'fake-bridge.js'), 'utf8').trim().replace(/;$/, '');

export const T0 = Date.parse('2026-03-02T09:00:00Z');

export const SETTINGS = {
  gameDir: '/home/player/.local/share/VarnholtMinecraft',
  ramMb: 4096,
  mcAuthUrl: 'https://brightmoor.varnholt.example',
  theme: 'system',
  autoConnect: false,
  closeOnLaunch: true,
  discordRpc: true,
  notifyPlayerJoin: true,
  graphicsPreset: 'balanced',
  javaOverride: null,
  enabledOptionalMods: null,
};

export function launcherState(over = {}) {
  return {
    settings: { ...SETTINGS, ...(over.settings ?? {}) },
    hasTokens: over.hasTokens ?? false,
    appVersion: over.appVersion ?? '1.0.16',
    systemRamMb: over.systemRamMb ?? 16384,
    recommendedRamMb: over.recommendedRamMb ?? 5120,
  };
}

export const SESSION_OK = {
  allowed: true,
  needsNickname: false,
  userId: 'u-4821',
  nickname: 'Steve_BR',
  uuid: '5f1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e',
  yggdrasilAccessToken: 'tok',
  serverHost: 'brightmoor.varnholt.example',
  serverPort: 25565,
};

let browser = null;
let server = null;

export async function setUp() {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  server = await startServer(join(frontendDir, 'dist'));
}

export async function tearDown() {
  await browser?.close();
  await server?.close();
}

/**
 * Opens the page. `table` maps command names to {value} | {error} | {defer: true}, or a list of those used in turn.
 * The clock is installed and paused at T0 before the page loads: no timer fires unless the test advances it.
 */
export async function openPage(opts = {}) {
  const context = await browser.newContext({
    viewport: { width: 440, height: 740 },
    locale: 'ru-RU',
    timezoneId: 'Europe/Moscow',
    colorScheme: opts.colorScheme ?? 'light',
    reducedMotion: opts.reducedMotion ?? 'reduce',
    deviceScaleFactor: opts.deviceScaleFactor ?? 1,
  });
  if (opts.clipboard !== false) {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // `expectConsole`: patterns of the engine's own error lines a test brings about on purpose (a refused image).
  const expected = opts.expectConsole ?? [];
  page.on('console', (m) => {
    if (m.type() === 'error' && !expected.some((re) => re.test(m.text()))) errors.push(m.text());
  });
  const table = { get_launcher_state: { value: launcherState() }, ...(opts.table ?? {}) };
  await page.addInitScript({
    content: `(${fakeBridge})(${JSON.stringify({ table, platform: opts.platform, userAgent: opts.userAgent })});`,
  });
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0 + 1000);
  await page.goto(server.url);
  const h = {
    page,
    context,
    errors,
    /** Commands called so far, in order. */
    names: () => page.evaluate(() => window.__fake.names()),
    calls: (cmd) => page.evaluate((c) => window.__fake.calls.filter((x) => !c || x.cmd === c), cmd),
    count: (cmd) => page.evaluate((c) => window.__fake.count(c), cmd),
    set: (cmd, entry) => page.evaluate(([c, e]) => window.__fake.set(c, e), [cmd, entry]),
    settle: (cmd, outcome) => page.evaluate(([c, o]) => window.__fake.settle(c, o), [cmd, outcome ?? { value: null }]),
    pendingOf: (cmd) => page.evaluate((c) => window.__fake.pending.filter((p) => p.cmd === c).length, cmd),
    emit: (name, payload) => page.evaluate(([n, p]) => window.__fake.emit(n, p), [name, payload]),
    csp: () => page.evaluate(() => window.__fake.csp),
    /** Lets promise chains settle without moving the clock. */
    flush: async () => {
      for (let i = 0; i < 5; i++) await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
    },
    run: (ms) => page.clock.runFor(ms),
    toast: () => page.locator('.vh-toast:not(.vh-toast--leaving)'),
    /** Closes the page, failing on any policy violation or page error seen meanwhile. */
    close: async () => {
      const violations = await page.evaluate(() => window.__fake.csp).catch(() => []);
      await context.close();
      if (violations.length) throw new Error(`content-security violations: ${JSON.stringify(violations)}`);
      if (errors.length) throw new Error(`page errors: ${errors.join(' | ')}`);
    },
    shot: async (name) => {
      mkdirSync(artifactsDir, { recursive: true });
      const path = join(artifactsDir, `${name}.png`);
      await page.screenshot({ path });
      return path;
    },
  };
  await h.flush();
  return h;
}

/**
 * Opens the page of a signed-in player: stored tokens (`state` over the launcher state) and an allowed session
 * (`session` over SESSION_OK); `table` may replace either. Other options go to openPage.
 */
export function openSignedIn({ table = {}, state = {}, session = {}, ...opts } = {}) {
  return openPage({
    ...opts,
    table: {
      get_launcher_state: { value: launcherState({ hasTokens: true, ...state }) },
      refresh_mc_session: { value: { ...SESSION_OK, ...session } },
      ...table,
    },
  });
}

/** Waits until the panel `id` is the one shown; gives the panel. */
export async function panelShown(h, id) {
  await h.page.locator(`[data-panel="${id}"].vh-panel--active`).waitFor();
  return h.page.locator(`[data-panel="${id}"]`);
}

/** Clicks the way into a panel (a locator) and waits until the panel is shown; gives the panel. */
export async function openPanel(h, id, way) {
  await way.click();
  return panelShown(h, id);
}

/** Waits until the notice reads `text`; then, when given, checks its variant. */
export async function expectToast(h, text, variant) {
  await eventually(async () => assert.equal(await h.toast().textContent(), text));
  if (variant) assert.match(await h.toast().getAttribute('class'), new RegExp(`vh-toast--${variant}`));
}

/** Waits until `fn` (run in node) stops throwing, for assertions on a page that draws asynchronously. */
export async function eventually(fn, timeoutMs = 3000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await fn();
    } catch (e) {
      if (Date.now() > until) throw e;
      await new Promise((r) => setTimeout(r, 25));
    }
  }
}
