import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SESSION_OK, T0, eventually, expectToast, launcherState, openPage, openPanel, openSignedIn, panelShown, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

const STEP3 = ['get_server_status', 'is_game_running', 'get_optional_mods', 'list_local_screenshots', 'check_update'];
// The tray and chat-app pushes go out at the first draw and on every change (their own tests); these look at requests.
const PUSHES = new Set(['update_tray_status', 'sync_discord_presence']);
const requests = async (h) => (await h.names()).filter((n) => !PUSHES.has(n));

describe('start-up', () => {
  test('no tokens: no session refresh, the sign-in card, the window 50 ms after the state answered', async () => {
    const h = await openPage({ table: { get_launcher_state: { defer: true } } });
    await h.page.locator('.vh-boot .vh-spinner').waitFor();
    await h.run(500);
    await h.settle('get_launcher_state', { value: launcherState() });
    await h.flush();
    assert.deepEqual(await requests(h), ['get_launcher_state', ...STEP3]);
    await h.run(49);
    assert.equal(await h.count('show_main_window'), 0);
    await h.run(1);
    const [show] = await h.calls('show_main_window');
    assert.equal(show.t, T0 + 1000 + 500 + 50);
    await h.page.locator('.vh-login').waitFor();
    assert.equal(await h.page.locator('.vh-login .vh-card-title').textContent(), 'Вход в аккаунт');
    assert.equal(await h.page.title(), 'Varnholt Launcher');
    await h.close();
  });

  test('stored tokens: the window waits for the session refresh; a failed refresh shows sign-in, no notice', async () => {
    const h = await openSignedIn({ table: { refresh_mc_session: { defer: true } } });
    await h.run(200);
    assert.equal(await h.count('show_main_window'), 0);
    assert.deepEqual(await requests(h), ['get_launcher_state', 'refresh_mc_session']);
    await h.settle('refresh_mc_session', { error: 'Сессия Varnholt истекла' });
    await h.flush();
    await h.run(50);
    assert.equal(await h.count('show_main_window'), 1);
    assert.deepEqual((await requests(h)).slice(2, 7), STEP3);
    await h.page.locator('.vh-login').waitFor();
    assert.equal(await h.toast().count(), 0);
    await h.close();
  });

  test('stored tokens and an allowed session: the dashboard, and the cloud backup meta is asked for', async () => {
    const h = await openSignedIn();
    await h.page.locator('.vh-play').waitFor();
    assert.equal(await h.count('get_cloud_backup_meta'), 1);
    await h.close();
  });

  test('a failed state read: one error notice for 5.5 s, no start-up requests, the window and the polls still come', async () => {
    const h = await openPage({ table: { get_launcher_state: { error: 'State lock poisoned' } } });
    await expectToast(h, 'State lock poisoned');
    assert.match(await h.toast().getAttribute('class'), /vh-toast--error/);
    assert.deepEqual(await requests(h), ['get_launcher_state']);
    await h.run(50);
    assert.equal(await h.count('show_main_window'), 1);
    await h.page.locator('.vh-login').waitFor();
    await h.run(3600);
    assert.equal(await h.toast().count(), 1, 'an error notice outlives 3.6 s');
    await h.run(1850);
    assert.equal(await h.toast().count(), 0, 'and is gone at 5.5 s');
    await h.run(15000 - 5500);
    assert.equal(await h.count('get_server_status'), 1);
    assert.ok((await h.count('is_game_running')) >= 6);
    // The defaults are shown but never saved over the real settings.
    await h.page.getByRole('button', { name: /^Тема:/ }).click();
    await h.flush();
    assert.equal(await h.count('save_settings'), 0);
    await h.close();
  });

  test('every poll runs at its own period from start-up on', async () => {
    const h = await openPage();
    await h.page.locator('.vh-login').waitFor();
    await h.run(60_000);
    assert.equal(await h.count('get_server_status'), 1 + 4);
    assert.equal(await h.count('is_game_running'), 1 + 24);
    assert.equal(await h.count('check_update'), 1);
    await h.run(1_800_000 - 60_000);
    assert.equal(await h.count('check_update'), 2);
    await h.close();
  });

  test('focus: polls at once, and checks for updates only when the last good check is 15 minutes old', async () => {
    const h = await openPage();
    await h.page.locator('.vh-login').waitFor();
    const focus = () => h.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.equal(await h.count('check_update'), 1);
    await h.run(10 * 60_000);
    const running = await h.count('is_game_running');
    const shots = await h.count('list_local_screenshots');
    await focus();
    await h.flush();
    assert.equal(await h.count('check_update'), 1);
    assert.equal(await h.count('is_game_running'), running + 1);
    assert.equal(await h.count('list_local_screenshots'), shots + 1);
    await h.run(5 * 60_000);
    await focus();
    await h.flush();
    assert.equal(await h.count('check_update'), 2);
    await h.close();
  });

  test('focus before any check has succeeded checks every time', async () => {
    const h = await openPage({ table: { check_update: { error: 'offline' } } });
    await h.page.locator('.vh-login').waitFor();
    for (let i = 0; i < 3; i++) {
      await h.run(1000);
      await h.page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await h.flush();
    }
    assert.equal(await h.count('check_update'), 4);
    assert.equal(await h.toast().count(), 0, 'a silent check shows no failure');
    await h.close();
  });

  test('an event sent before its subscription is not seen', async () => {
    const h = await openPage({
      table: {
        get_launcher_state: { defer: true },
        refresh_mc_session: { value: SESSION_OK },
      },
    });
    await h.emit('launch-progress', { phase: 'Проверка модов', percent: 80 });
    await h.settle('get_launcher_state', { value: launcherState({ hasTokens: true }) });
    await h.page.locator('.vh-play').waitFor();
    await h.flush();
    assert.equal(await h.page.locator('.vh-play__progress').count(), 0);
    await h.emit('launch-progress', { phase: 'Проверка модов', percent: 80 });
    await h.page.locator('.vh-play__progress').waitFor();
    await h.close();
  });

  test('tray-launch while settings are shown goes to the main panel and starts the play flow', async () => {
    const h = await openSignedIn();
    await h.page.locator('.vh-play').waitFor();
    await openPanel(h, 'settings', h.page.getByRole('button', { name: 'Настройки' }));
    await h.emit('tray-launch');
    await panelShown(h, 'main');
    await eventually(async () => assert.equal(await h.count('launch_game'), 1));
    const [launch] = await h.calls('launch_game');
    assert.deepEqual(launch.args, { session: SESSION_OK });
    await h.close();
  });

  test('opening the settings panel twice reads the visual packs twice', async () => {
    const h = await openPage();
    await h.page.locator('.vh-login').waitFor();
    for (let i = 0; i < 2; i++) {
      await openPanel(h, 'settings', h.page.getByRole('button', { name: 'Настройки' }));
      await openPanel(h, 'main', h.page.locator('[data-panel="settings"]').getByRole('button', { name: 'Назад' }));
    }
    assert.equal(await h.count('get_visual_packs_state'), 2);
    await h.close();
  });
});

describe("the shell's policy", () => {
  test('is in force: the page runs under it, while a style attribute or an inline script is refused', async () => {
    const h = await openPage();
    await h.page.locator('.vh-login').waitFor();
    assert.deepEqual(await h.csp(), [], 'the page itself needs nothing the policy refuses');
    const outcome = await h.page.evaluate(() => {
      const div = document.createElement('div');
      div.id = 'probe';
      div.setAttribute('style', 'color: rgb(255, 0, 0)');
      document.body.appendChild(div);
      const s = document.createElement('script');
      s.textContent = 'window.__inline = 1';
      document.body.appendChild(s);
      return { color: getComputedStyle(div).color, inline: window.__inline };
    });
    // The violation reports arrive as tasks of their own.
    await eventually(async () => assert.ok((await h.csp()).length >= 2));
    await h.page.evaluate(() => {
      document.getElementById('probe').remove();
      window.__fake.csp.length = 0;
    });
    h.errors.length = 0; // the two refusals the probe caused
    assert.notEqual(outcome.color, 'rgb(255, 0, 0)');
    assert.equal(outcome.inline, undefined);
    await h.close();
  });
});
