// Native smoke test: the real launcher window (the e2e build, which admits WebKitWebDriver) boots to the
// sign-in card in both themes. Run under a display, e.g.
//   VH_E2E_BINARY=$PWD/../build/e2e/src/shell/varnholt-launcher xvfb-run -a dbus-run-session npm run test:native
// Screenshots go to test-artifacts/ (not committed).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const binary = process.env.VH_E2E_BINARY;
const driverPath = process.env.VH_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
const artifacts = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'test-artifacts');
const skip = !binary || !existsSync(binary) ? 'set VH_E2E_BINARY to the e2e build of the launcher' : !process.env.DISPLAY ? 'needs a display (xvfb-run)' : false;

const freePort = () =>
  new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

async function wd(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(60_000),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json.value)}`);
  return json.value;
}

async function until(fn, ms = 20_000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      if (Date.now() > end) throw e;
    }
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 200));
  }
}

for (const theme of ['light', 'dark']) {
  test(`the real window boots to the sign-in card (${theme})`, { skip, timeout: 120_000 }, async () => {
    const home = mkdtempSync(join(tmpdir(), 'vh-native-'));
    const port = await freePort();
    const env = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      NO_AT_BRIDGE: '1',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      GTK_THEME: theme === 'dark' ? 'Adwaita:dark' : 'Adwaita',
    };
    // No tokens: the page must come up on the sign-in card. The stored theme follows the system.
    for (const d of ['config', 'data', 'cache', 'runtime']) mkdirSync(join(home, d), { recursive: true, mode: 0o700 });
    const driver = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
    const base = `http://127.0.0.1:${port}`;
    let session = null;
    try {
      await until(() => fetch(`${base}/status`).then((r) => r.ok));
      const created = await wd(base, 'POST', '/session', {
        capabilities: { alwaysMatch: { browserName: 'varnholt-launcher', 'webkitgtk:browserOptions': { binary, args: [] } } },
      });
      session = created.sessionId;
      const s = `/session/${session}`;
      const url = await wd(base, 'GET', `${s}/url`);
      assert.match(url, /^app:\/\/localhost\//);
      // WebKitWebDriver runs scripts reliably as async scripts; the last argument is the callback.
      const run = (expr) =>
        wd(base, 'POST', `${s}/execute/async`, { script: `arguments[arguments.length - 1]((() => ${expr})());`, args: [] });
      const title = await until(() => run("document.querySelector('.vh-login .vh-card-title')?.textContent ?? null"));
      assert.equal(title, 'Вход в аккаунт');
      const classes = await run('document.documentElement.className + "|" + getComputedStyle(document.body).backgroundColor');
      assert.equal(classes, theme === 'dark' ? 'theme-dark|rgb(9, 9, 9)' : 'theme-light|rgb(248, 251, 255)');
      await new Promise((r) => setTimeout(r, 800)); // let the entrance animations finish
      // The X display's own picture of the window (WebKitWebDriver's screenshot stalls once the window shows).
      mkdirSync(artifacts, { recursive: true });
      const shot = spawnSync('import', ['-window', 'root', join(artifacts, `native-login-${theme}.png`)], { env });
      assert.equal(shot.status, 0, String(shot.stderr));
    } finally {
      if (session) await wd(base, 'DELETE', `/session/${session}`).catch(() => {});
      driver.kill();
      rmSync(home, { recursive: true, force: true });
    }
  });
}
