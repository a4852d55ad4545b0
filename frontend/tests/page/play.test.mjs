import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SESSION_OK, eventually, expectToast, launcherState, openPage, openSignedIn, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

function dashboard(extra = {}, state = {}) {
  return openSignedIn({ table: extra, state });
}

const playButton = (h) => h.page.locator('.vh-play__main');

async function crashWith(h, info, code = 1) {
  if (info === null) await h.set('get_crash_tail', { error: 'Не удалось прочитать отчёт' });
  else await h.set('get_crash_tail', { value: info });
  await h.emit('game-exit', code);
  await h.page.locator('.vh-crash').waitFor();
}

describe('play area', () => {
  test('play refreshes the session, launches with that record and shows the phases; one launch for two clicks', async () => {
    const fresh = { ...SESSION_OK, yggdrasilAccessToken: 'fresh' };
    const h = await dashboard({ launch_game: { defer: true } });
    await h.page.locator('.vh-play').waitFor();
    await h.set('refresh_mc_session', { defer: true });
    await playButton(h).click();
    await playButton(h).click({ force: true });
    await h.emit('tray-launch');
    await h.flush();
    assert.equal(await h.pendingOf('refresh_mc_session'), 1);
    assert.equal(await playButton(h).textContent(), 'Подготовка...');
    assert.equal(await h.page.locator('.vh-play__phase').textContent(), 'Обновление сессии...');
    assert.equal(await h.page.locator('.vh-play__percent').textContent(), '2%');
    await h.settle('refresh_mc_session', { value: fresh });
    await eventually(async () => assert.equal(await h.pendingOf('launch_game'), 1));
    const names = await h.names();
    assert.ok(names.lastIndexOf('refresh_mc_session') < names.indexOf('launch_game'));
    const [launch] = await h.calls('launch_game');
    assert.deepEqual(launch.args, { session: fresh });
    for (const [phase, percent] of [['Проверка Java 8', 5], ['Загрузка ресурсов', 60], ['Проверка модов', 88], ['Игра запущена', 100]]) {
      await h.emit('launch-progress', { phase, percent });
      await eventually(async () => {
        assert.equal(await h.page.locator('.vh-play__phase').textContent(), phase);
        assert.equal(await h.page.locator('.vh-play__percent').textContent(), `${percent}%`);
        assert.equal(await h.page.locator('.vh-play__progress [role=progressbar]').getAttribute('aria-valuenow'), String(percent));
      });
    }
    await h.settle('launch_game', { value: null });
    await eventually(async () => assert.equal(await playButton(h).textContent(), 'Игра запущена'));
    assert.equal(await playButton(h).isDisabled(), true);
    await h.page.getByRole('button', { name: 'Закрыть' }).waitFor();
    assert.equal(await h.page.locator('.vh-play__phase').textContent(), 'Игра запущена', 'the last phase stays');
    await h.emit('tray-launch');
    await h.flush();
    assert.equal(await h.count('launch_game'), 1, 'tray-launch while running does nothing');
    await h.close();
  });

  test('a refresh failing at play: error notice, no progress, no launch', async () => {
    const h = await dashboard();
    await h.page.locator('.vh-play').waitFor();
    await h.set('refresh_mc_session', { error: 'Сессия Varnholt истекла' });
    await playButton(h).click();
    await expectToast(h, 'Сессия Varnholt истекла');
    assert.equal(await h.count('launch_game'), 0);
    assert.equal(await h.page.locator('.vh-play__progress').count(), 0);
    assert.equal(await playButton(h).textContent(), 'Играть');
    await h.close();
  });

  test('the running poll may turn the game on before launch_game answers', async () => {
    const h = await dashboard({ launch_game: { defer: true } });
    await h.page.locator('.vh-play').waitFor();
    await playButton(h).click();
    await eventually(async () => assert.equal(await h.pendingOf('launch_game'), 1));
    await h.set('is_game_running', { value: { running: true, pid: 4242 } });
    await h.run(2500);
    await eventually(async () => assert.equal(await playButton(h).textContent(), 'Игра запущена'));
    await h.close();
  });

  test('stop, then exit -1: no crash card', async () => {
    const h = await dashboard();
    await h.page.locator('.vh-play').waitFor();
    await playButton(h).click();
    await h.page.getByRole('button', { name: 'Закрыть' }).click();
    await eventually(async () => assert.equal(await h.count('stop_game'), 1));
    await h.emit('game-exit', -1);
    await eventually(async () => assert.equal(await playButton(h).textContent(), 'Играть'));
    await h.flush();
    assert.equal(await h.count('get_crash_tail'), 0);
    assert.equal(await h.page.locator('.vh-crash').count(), 0);
    await h.close();
  });

  test('a double-click on «Закрыть» leaves the game stopped: the play button that takes its place launches nothing', async () => {
    const h = await dashboard();
    await h.page.locator('.vh-play').waitFor();
    await playButton(h).click();
    const stop = h.page.getByRole('button', { name: 'Закрыть' });
    // Both presses land where the stop button stood once it had slid in.
    await stop.dblclick();
    await h.emit('game-exit', -1);
    await eventually(async () => assert.equal(await playButton(h).textContent(), 'Играть'));
    await h.run(1000);
    await h.flush();
    assert.equal(await h.count('stop_game'), 1);
    assert.equal(await h.count('launch_game'), 1);
    assert.equal(await playButton(h).textContent(), 'Играть');
    // A press of its own still plays.
    await playButton(h).click();
    await eventually(async () => assert.equal(await h.count('launch_game'), 2));
    await h.close();
  });

  test('a stop while the launch still waits after «Игра запущена» ends without a crash notice, whichever answer comes first', async () => {
    const failure = 'Игра завершилась сразу после запуска (код -1). Подробности в отчёте о вылете';
    for (const exitFirst of [true, false]) {
      const h = await dashboard({ launch_game: { defer: true } });
      await h.page.locator('.vh-play').waitFor();
      await playButton(h).click();
      await eventually(async () => assert.equal(await h.pendingOf('launch_game'), 1));
      await h.emit('launch-progress', { phase: 'Игра запущена', percent: 100 });
      await h.set('is_game_running', { value: { running: true, pid: 4242 } });
      await h.run(2500);
      await h.page.getByRole('button', { name: 'Закрыть' }).click();
      await eventually(async () => assert.equal(await h.count('stop_game'), 1));
      await h.set('is_game_running', { value: { running: false } });
      if (exitFirst) await h.emit('game-exit', -1);
      await h.settle('launch_game', { error: failure });
      if (!exitFirst) await h.emit('game-exit', -1);
      await eventually(async () => assert.equal(await playButton(h).textContent(), 'Играть'));
      await h.flush();
      assert.equal(await h.toast().count(), 0, `exit first: ${exitFirst}`);
      assert.equal(await h.page.locator('.vh-crash').count(), 0);
      assert.equal(await h.page.locator('.vh-play__progress').count(), 0);
      // The next launch's own failure is shown again.
      await h.set('launch_game', { error: 'Не удалось запустить процесс Minecraft: нет доступа' });
      await playButton(h).click();
      await expectToast(h, 'Не удалось запустить процесс Minecraft: нет доступа');
      await h.close();
    }
  });

  test('exit 0 shows no crash card; the session and the screenshots are reloaded', async () => {
    const h = await dashboard();
    await h.page.locator('.vh-play').waitFor();
    await playButton(h).click();
    await h.page.getByRole('button', { name: 'Закрыть' }).waitFor();
    const refreshes = await h.count('refresh_mc_session');
    const shots = await h.count('list_local_screenshots');
    await h.emit('game-exit', 0);
    await eventually(async () => assert.equal(await playButton(h).textContent(), 'Играть'));
    assert.equal(await h.count('refresh_mc_session'), refreshes + 1);
    assert.equal(await h.count('list_local_screenshots'), shots + 1);
    assert.equal(await h.count('get_crash_tail'), 0);
    await h.close();
  });

  test('exit 1 with "increase_ram" at 4096 MB of 16384: the remedy offers and stores 5 GB', async () => {
    const h = await dashboard({ save_settings: { value: null } });
    await h.page.locator('.vh-play').waitFor();
    await crashWith(h, {
      source: 'crash-reports/crash-2026.txt',
      title: 'Не хватило памяти Java',
      hint: 'Выделите больше ОЗУ',
      culprit: 'IC2',
      actionKind: 'increase_ram',
      tail: 'java.lang.OutOfMemoryError: Java heap space',
    });
    assert.equal(await h.page.locator('.vh-crash__title').textContent(), 'Не хватило памяти Java');
    assert.deepEqual(await h.page.locator('.vh-crash__badges > *').allTextContents(), ['Код 1', 'IC2', 'crash-reports/crash-2026.txt']);
    assert.equal(await h.page.locator('.vh-crash__hint').textContent(), 'Выделите больше ОЗУ');
    assert.equal(await h.page.locator('.vh-crash__tail').textContent(), 'java.lang.OutOfMemoryError: Java heap space');
    await h.page.getByRole('button', { name: 'Увеличить ОЗУ до 5 ГБ' }).click();
    await expectToast(h, 'Выделение ОЗУ увеличено до 5 ГБ — можно запускать игру');
    const [save] = await h.calls('save_settings');
    assert.equal(save.args.settings.ramMb, 5120);
    assert.equal(save.args.settings.gameDir, '/home/player/.local/share/VarnholtMinecraft', 'the whole real record is saved');
    await eventually(async () => assert.equal(await h.page.locator('.vh-crash').count(), 0));
    await h.close();
  });

  test('"increase_ram" with nothing left to raise offers no remedy button, the rest of the card stays', async () => {
    // At the 8 GB ceiling; on an unknown machine above its 6 GB cap; on 8 GB of memory above its 5 GB cap.
    for (const [ramMb, systemRamMb] of [[8192, 16384], [8192, 0], [6144, 8192]]) {
      const h = await dashboard({}, { systemRamMb, settings: { ramMb } });
      await h.page.locator('.vh-play').waitFor();
      await crashWith(h, { title: 'Не хватило памяти Java', actionKind: 'increase_ram' });
      assert.equal(await h.page.locator('.vh-crash button.vh-button--primary').count(), 0, `${ramMb} of ${systemRamMb}`);
      assert.equal(await h.page.getByRole('button', { name: /Увеличить ОЗУ/ }).count(), 0);
      assert.equal(await h.page.getByRole('button', { name: 'Скопировать лог для поддержки' }).count(), 1);
      assert.equal(await h.page.getByRole('button', { name: 'Открыть папку крашей' }).count(), 1);
      assert.equal(await h.count('save_settings'), 0);
      await h.close();
    }
  });

  test('a failed save keeps the crash card and shows the error, not a success', async () => {
    const h = await dashboard({ save_settings: { error: 'Failed to save state: disk full' } });
    await h.page.locator('.vh-play').waitFor();
    await crashWith(h, { actionKind: 'increase_ram' });
    await h.page.getByRole('button', { name: 'Увеличить ОЗУ до 5 ГБ' }).click();
    await expectToast(h, 'Failed to save state: disk full');
    assert.equal(await h.page.locator('.vh-crash').count(), 1);
    await h.close();
  });

  test('"disable_shaders" turns shaders off, then applies the standard preset', async () => {
    const h = await dashboard({
      apply_visual_pack: { value: { packs: { activeResourcePack: 'vanilla', activeShaderPack: 'off', installedFiles: [], isMacOs: false } } },
      apply_graphics_preset: { value: { ...launcherState().settings, graphicsPreset: 'standard', ramMb: 6144 } },
    });
    await h.page.locator('.vh-play').waitFor();
    await crashWith(h, { actionKind: 'disable_shaders' });
    await h.page.getByRole('button', { name: 'Отключить шейдеры (Баланс)' }).click();
    await expectToast(h, 'Пресет «Стандарт» применён (ОЗУ: 6 ГБ)');
    const [pack] = await h.calls('apply_visual_pack');
    assert.deepEqual(pack.args, { kind: 'shaderpack', packId: 'off' });
    const [preset] = await h.calls('apply_graphics_preset');
    assert.deepEqual(preset.args, { preset: 'standard' });
    const names = await h.names();
    assert.ok(names.indexOf('apply_visual_pack') < names.indexOf('apply_graphics_preset'));
    assert.ok(names.indexOf('apply_graphics_preset') < names.lastIndexOf('get_visual_packs_state'));
    await h.close();
  });

  test('"repair_client" repairs and reports what it did', async () => {
    const h = await dashboard({ repair_client: { value: { checked: 212, repaired: 3, removed: 1 } } });
    await h.page.locator('.vh-play').waitFor();
    await crashWith(h, { actionKind: 'repair_client' });
    await h.page.getByRole('button', { name: 'Починить клиент' }).click();
    await expectToast(h, 'Клиент восстановлен: проверено 212, обновлено 3, очищено 1');
    assert.equal(await h.page.locator('.vh-crash').count(), 0);
    await h.set('repair_client', { value: { checked: 212, repaired: 0, removed: 0 } });
    await crashWith(h, { actionKind: 'repair_client' });
    await h.page.getByRole('button', { name: 'Починить клиент' }).click();
    await expectToast(h, 'Все файлы клиента (212) в порядке');
    await h.close();
  });

  test('a failed crash read still gives a card; the copied report carries the last log lines, as text', async () => {
    const h = await dashboard();
    await h.page.locator('.vh-play').waitFor();
    await playButton(h).click();
    await h.page.getByRole('button', { name: 'Закрыть' }).waitFor();
    const hostile = `</pre><img src=x onerror="window.__pwned=1">'); //`;
    for (let i = 1; i <= 40; i++) await h.emit('game-log', i === 40 ? hostile : `[stderr] line ${i}`);
    await crashWith(h, null, 3);
    assert.equal(await h.page.locator('.vh-crash__title').textContent(), 'Игра завершилась с ошибкой (код 3)');
    assert.deepEqual(await h.page.locator('.vh-crash__badges > *').allTextContents(), ['Код 3', 'logs/latest.log']);
    assert.equal(await h.page.locator('.vh-crash button.vh-button--primary').count(), 0, 'no remedy without an action');
    await h.page.getByRole('button', { name: 'Скопировать лог для поддержки' }).click();
    await expectToast(h, 'Отчёт о вылете скопирован для поддержки');
    const text = await h.page.evaluate(() => navigator.clipboard.readText());
    const lines = text.split('\n');
    assert.deepEqual(lines.slice(0, 8), [
      'Varnholt Launcher v1.0.16',
      'Platform: Linux x86_64',
      'Exit code: 3',
      'RAM: 4096 MB / 16384 MB',
      'Preset: balanced',
      'Source: logs/latest.log',
      'Diagnosis: Игра завершилась с ошибкой (код 3)',
      '---',
    ]);
    const log = lines.slice(8);
    assert.equal(log.length, 30);
    assert.equal(log[0], '[stderr] line 12');
    assert.equal(log[28], hostile);
    assert.equal(log[29], '[launcher] Процесс игры завершён (код 3)');
    assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
    assert.equal(await h.page.locator('img[src="x"]').count(), 0);
    await h.page.getByRole('button', { name: 'Скрыть отчёт' }).click();
    await eventually(async () => assert.equal(await h.page.locator('.vh-crash').count(), 0));
    await h.close();
  });

  test('markup in a crash tail is shown as text', async () => {
    const h = await dashboard({ open_crash_reports_dir: { error: 'Не удалось открыть папку крашей: нет доступа' } });
    await h.page.locator('.vh-play').waitFor();
    const tail = '<b>bold</b>\n<script>window.__pwned=1</script>';
    await crashWith(h, { title: '<i>t</i>', tail, culprit: '<u>c</u>' });
    assert.equal(await h.page.locator('.vh-crash__tail').textContent(), tail);
    assert.equal(await h.page.locator('.vh-crash__title').textContent(), '<i>t</i>');
    assert.equal(await h.page.locator('.vh-crash b, .vh-crash i, .vh-crash u, .vh-crash script').count(), 0);
    await h.page.getByRole('button', { name: 'Открыть папку крашей' }).click();
    await expectToast(h, 'Не удалось открыть папку крашей: нет доступа');
    await h.close();
  });
});

describe('update card', () => {
  test('a silent check announces a version once; the card installs, shows progress and recovers from a failure', async () => {
    const update = { available: true, version: '1.0.17', notes: 'Исправления', currentVersion: '1.0.16' };
    const h = await openPage({ table: { check_update: { value: update }, install_update: { defer: true } } });
    await h.page.locator('.vh-update').waitFor();
    assert.equal(await h.page.locator('.vh-update .vh-card-title').textContent(), 'Доступно обновление 1.0.17');
    assert.equal(await h.page.locator('.vh-update__notes').textContent(), 'Исправления');
    await expectToast(h, 'Доступно обновление v1.0.17');
    await h.toast().click();
    await h.run(1_800_000);
    await h.flush();
    assert.equal(await h.count('check_update'), 2);
    assert.equal(await h.toast().count(), 0, 'the same version is announced once');

    const install = h.page.getByRole('button', { name: 'Обновить' });
    await install.click();
    await h.page.locator('.vh-update__progress').waitFor();
    await h.emit('update-progress', { downloaded: 500, total: 1000, percent: 50 });
    await eventually(async () =>
      assert.equal(await h.page.locator('.vh-update__progress [role=progressbar]').getAttribute('aria-valuenow'), '50'),
    );
    await h.settle('install_update', { error: 'Не удалось установить обновление: signature mismatch' });
    await expectToast(h, 'Не удалось установить обновление: signature mismatch');
    await eventually(async () => assert.equal(await h.page.locator('.vh-update__progress').count(), 0));
    assert.equal(await install.getAttribute('aria-busy'), null);
    await h.close();
  });
});
