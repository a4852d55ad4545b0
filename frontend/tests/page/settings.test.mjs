import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SETTINGS, eventually, expectToast, launcherState, openPage, openPanel, openSignedIn, panelShown, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

/** The settings panel of a signed-in player. */
async function settingsPanel(table = {}, state = {}) {
  const h = await openSignedIn({ table, state });
  await h.page.locator('.vh-play').waitFor();
  h.panel = await openPanel(h, 'settings', h.page.getByRole('button', { name: 'Настройки' }));
  h.lastSave = async () => (await h.calls('save_settings')).at(-1)?.args.settings;
  return h;
}

describe('settings panel', () => {
  test('every setting shows and is saved whole at once', async () => {
    const h = await settingsPanel({}, { settings: { discordRpc: undefined }, recommendedRamMb: 5120 });
    const p = h.panel;
    assert.equal(await p.locator('.vh-memory .vh-form-row__label').textContent(), 'Выделено ОЗУ: 4096 МБ (4 ГБ)');
    assert.equal(await p.getByRole('textbox', { name: 'Папка клиента' }).inputValue(), SETTINGS.gameDir);
    assert.equal(await p.getByRole('textbox', { name: 'Сервер авторизации (mc-auth)' }).inputValue(), SETTINGS.mcAuthUrl);
    const steps = [
      [() => p.getByRole('slider', { name: 'Выделено ОЗУ' }).fill('4608'), { ramMb: 4608 }],
      [() => p.getByRole('button', { name: 'Применить' }).click(), { ramMb: 5120 }],
      [() => p.getByRole('textbox', { name: 'Папка клиента' }).press('End').then(() => p.getByRole('textbox', { name: 'Папка клиента' }).pressSequentially('2')), { gameDir: `${SETTINGS.gameDir}2` }],
      [() => p.getByRole('textbox', { name: 'Сервер авторизации (mc-auth)' }).fill('https://auth.example'), { mcAuthUrl: 'https://auth.example' }],
      [() => p.getByRole('radio', { name: 'Тёмная' }).click(), { theme: 'dark' }],
      [() => p.getByRole('switch', { name: 'Автоподключение к серверу при запуске' }).click(), { autoConnect: true }],
      [() => p.getByRole('switch', { name: 'Скрывать лаунчер во время игры' }).click(), { closeOnLaunch: false }],
      // Absent counts as on: the first click turns it off.
      [() => p.getByRole('switch', { name: 'Показывать статус в Discord' }).click(), { discordRpc: false }],
      [() => p.getByRole('switch', { name: 'Уведомлять о заходе игроков' }).click(), { notifyPlayerJoin: false }],
    ];
    let expected = { ...SETTINGS, discordRpc: undefined };
    for (const [act, patch] of steps) {
      const before = await h.count('save_settings');
      await act();
      await eventually(async () => assert.equal(await h.count('save_settings'), before + 1));
      expected = { ...expected, ...patch };
      const saved = await h.lastSave();
      for (const [k, v] of Object.entries(expected)) if (v !== undefined) assert.deepEqual(saved[k], v, `${k} after ${JSON.stringify(patch)}`);
    }
    assert.equal(await p.locator('.vh-memory .vh-form-row__label').textContent(), 'Выделено ОЗУ: 5120 МБ (5 ГБ)');
    assert.equal(await p.getByRole('button', { name: 'Применить' }).count(), 0, 'no "Применить" at the recommendation');
    assert.equal(await p.getByRole('radio', { name: 'Тёмная' }).getAttribute('aria-checked'), 'true');
    assert.equal(await h.page.evaluate(() => document.documentElement.className), 'theme-dark');
    for (const name of ['Скрывать лаунчер во время игры', 'Показывать статус в Discord'])
      assert.equal(await p.getByRole('switch', { name }).getAttribute('aria-checked'), 'false');
    await h.close();
  });

  test('the memory slider runs from 2048 to 12288 MB in steps of 512, each step saved', async () => {
    const h = await settingsPanel({}, { systemRamMb: 32768 });
    const slider = h.panel.getByRole('slider', { name: 'Выделено ОЗУ' });
    const label = h.panel.locator('.vh-memory .vh-form-row__label');
    const steps = [
      [() => slider.press('Home'), 2048, '2 ГБ'],
      [() => slider.press('ArrowRight'), 2560, '2.5 ГБ'],
      [() => slider.press('End'), 12288, '12 ГБ'],
      [() => slider.press('ArrowLeft'), 11776, '11.5 ГБ'],
      // Typed values land on the nearest step counted from 2048, and never beyond either end.
      [() => slider.fill('4700'), 4608, '4.5 ГБ'],
      [() => slider.fill('1000'), 2048, '2 ГБ'],
      [() => slider.fill('99999'), 12288, '12 ГБ'],
    ];
    for (const [act, ramMb, gb] of steps) {
      const before = await h.count('save_settings');
      await act();
      await eventually(async () => assert.equal(await h.count('save_settings'), before + 1));
      assert.equal((await h.lastSave()).ramMb, ramMb);
      assert.equal(await slider.inputValue(), String(ramMb));
      assert.equal(await label.textContent(), `Выделено ОЗУ: ${ramMb} МБ (${gb})`);
    }
    await h.close();
  });

  test('memory advice and warnings follow the machine', async () => {
    const cases = [
      [{ systemRamMb: 0, settings: { ramMb: 12288 } }, 'Рекомендуем 5120 МБ для Brightmoor 1.7.10', []],
      [{ systemRamMb: 8192, settings: { ramMb: 6656 } }, 'На ПК: 8 ГБ · Рекомендуем 5120 МБ', ['Выделено больше 75% всей ОЗУ — система может подтормаживать.']],
      [{ systemRamMb: 8192, settings: { ramMb: 2560 } }, 'На ПК: 8 ГБ · Рекомендуем 5120 МБ', ['Меньше 3 ГБ — сборка с 55 модами может вылетать при загрузке.']],
    ];
    for (const [state, advice, warnings] of cases) {
      const h = await settingsPanel({}, { recommendedRamMb: 5120, ...state });
      assert.equal(await h.panel.locator('.vh-memory__advice > span').textContent(), advice);
      assert.deepEqual(await h.panel.locator('.vh-memory__warning').allTextContents(), warnings);
      await h.close();
    }
  });

  test('presets: the stored one is marked; a choice applies it with its notice and keeps a switch flipped meanwhile', async () => {
    for (const [stored, marked] of [['fps', 'Ноутбук'], ['balanced', 'Стандарт']]) {
      const h = await settingsPanel({}, { settings: { graphicsPreset: stored } });
      const group = h.panel.getByRole('radiogroup', { name: 'Пресет производительности' });
      assert.equal(await group.getByRole('radio', { checked: true }).textContent(), marked);
      await h.close();
    }
    const h = await settingsPanel({ apply_graphics_preset: { defer: true } });
    const group = h.panel.getByRole('radiogroup', { name: 'Пресет производительности' });
    assert.equal(await h.panel.locator('.vh-form-row:has([aria-label="Пресет производительности"]) .vh-form-row__note').textContent(),
      'Оптимальное ОЗУ · 10 чанков · VBO + Fast Math · плавная графика');
    await group.getByRole('radio', { name: 'Максимум' }).click();
    await eventually(async () => assert.equal(await group.getByRole('radio', { name: 'Ноутбук' }).isDisabled(), true));
    assert.deepEqual((await h.calls('apply_graphics_preset'))[0].args, { preset: 'max' });
    await h.panel.getByRole('switch', { name: 'Уведомлять о заходе игроков' }).click();
    const packsBefore = await h.count('get_visual_packs_state');
    await h.settle('apply_graphics_preset', { value: { ...SETTINGS, graphicsPreset: 'max', ramMb: 6144 } });
    await expectToast(h, 'Пресет «Максимум» применён (ОЗУ: 6 ГБ)', 'success');
    assert.equal(await h.count('get_visual_packs_state'), packsBefore + 1);
    assert.equal(await group.getByRole('radio', { checked: true }).textContent(), 'Максимум');
    assert.equal(await h.panel.getByRole('switch', { name: 'Уведомлять о заходе игроков' }).getAttribute('aria-checked'), 'false');
    const saved = await h.lastSave();
    assert.equal(saved.notifyPlayerJoin, false, 'the preset\'s stale copy does not bring the switch back');
    assert.equal(saved.ramMb, 6144);
    assert.equal(await h.panel.locator('.vh-memory .vh-form-row__label').textContent(), 'Выделено ОЗУ: 6144 МБ (6 ГБ)');
    await h.set('apply_graphics_preset', { error: 'Failed to create game dir: Permission denied' });
    await group.getByRole('radio', { name: 'Ноутбук' }).click();
    await expectToast(h, 'Failed to create game dir: Permission denied', 'error');
    await h.close();
  });

  test('packs: one applies at a time with its notice; the active row is marked; macOS warns on Vibrant', async () => {
    const packs = { activeResourcePack: 'vanilla', activeShaderPack: 'off', installedFiles: [], isMacOs: true };
    const h = await settingsPanel({ get_visual_packs_state: { value: packs }, apply_visual_pack: { defer: true } });
    const row = (id) => h.panel.locator(`[data-pack="${id}"]`);
    await eventually(async () => assert.equal(await row('shaderpack:sildurs-vibrant-lite').locator('.vh-pack-row__description').textContent(),
      "На macOS Apple Silicon возможны артефакты — лучше Sildur's Enhanced"));
    assert.match(await row('shaderpack:sildurs-vibrant-lite').locator('.vh-pack-tag').getAttribute('class'), /vh-pack-tag--warn/);
    assert.equal(await row('resourcepack:vanilla').locator('.vh-pack-row__state').textContent(), 'Активен');
    assert.equal(await row('resourcepack:faithful-32x').locator('.vh-pack-row__state').textContent(), 'Выбрать');
    const cases = [
      ['resourcepack:faithful-32x', { ...packs, activeResourcePack: 'faithful-32x' }, 'Текстурпак «Faithful 32× (моды)» применён'],
      ['shaderpack:sildurs-enhanced', { ...packs, activeShaderPack: 'sildurs-enhanced' }, "Шейдеры «Sildur's Enhanced Default» готовы к запуску"],
      ['shaderpack:off', packs, 'Шейдеры отключены'],
    ];
    for (const [id, answer, notice] of cases) {
      await row(id).click();
      await eventually(async () => assert.equal(await row(id).locator('.vh-spinner').count(), 1));
      assert.equal(await row('resourcepack:vanilla').isDisabled(), true, 'every row waits');
      const [kind, packId] = id.split(':');
      assert.deepEqual((await h.calls('apply_visual_pack')).at(-1).args, { kind, packId });
      await h.settle('apply_visual_pack', { value: { packs: answer, settings: SETTINGS } });
      await expectToast(h, notice, 'success');
      assert.equal(await row(id).locator('.vh-pack-row__state').textContent(), 'Активен');
      assert.equal(await row(id).getAttribute('aria-pressed'), 'true');
    }
    assert.equal(await h.count('save_settings'), 0, 'an answer that agrees with the page stores nothing more');
    await h.set('apply_visual_pack', { error: 'Сервер вернул HTTP 404 Not Found при загрузке shaderpacks/Sildurs-Enhanced-Default-v1.20.zip' });
    await row('shaderpack:sildurs-enhanced').click();
    await expectToast(h, 'Сервер вернул HTTP 404 Not Found при загрузке shaderpacks/Sildurs-Enhanced-Default-v1.20.zip', 'error');
    assert.equal(await row('shaderpack:sildurs-enhanced').isDisabled(), false);
    await h.close();
  });

  test('while the game runs: packs, cloud and repair wait; the log still opens', async () => {
    const h = await settingsPanel({
      is_game_running: { value: { running: true } },
      get_cloud_backup_meta: { value: { exists: true, updatedAt: null, waypointCount: 3 } },
      open_latest_log: { error: 'Лог ещё не создан — запустите игру хотя бы раз' },
    });
    await h.run(2500);
    await eventually(async () => assert.equal(await h.panel.locator('.vh-pack-row:not(:disabled)').count(), 0));
    for (const name of ['Сохранить в облако', 'Восстановить', 'Починить клиент'])
      assert.equal(await h.panel.getByRole('button', { name }).isDisabled(), true, name);
    await h.panel.getByRole('button', { name: 'Открыть лог' }).click();
    await expectToast(h, 'Лог ещё не создан — запустите игру хотя бы раз', 'error');
    await h.toast().click();
    await h.set('open_game_dir', { error: 'Не удалось открыть папку: нет обработчика' });
    await h.panel.getByRole('button', { name: 'Открыть', exact: true }).click();
    await eventually(async () => assert.equal(await h.count('open_game_dir'), 1));
    await h.flush();
    assert.equal(await h.toast().count(), 0, 'the folder button shows no failure');
    await h.close();
  });

  test('cloud backup: what is stored, saving and restoring, and when the buttons wait', async () => {
    const updatedAt = Date.parse('2026-03-02T08:30:00Z'); // 11:30 in Moscow, half an hour before the page's clock
    const h = await settingsPanel({
      get_cloud_backup_meta: { value: { exists: false } },
      backup_cloud_profile: { defer: true },
      restore_cloud_profile: { value: { restoredFiles: 5 } },
    });
    const card = h.panel.locator('.vh-cloud');
    const save = card.getByRole('button', { name: 'Сохранить в облако' });
    const restore = card.getByRole('button', { name: 'Восстановить' });
    await eventually(async () => assert.equal(await restore.isDisabled(), true));
    assert.equal(await card.locator('p').textContent(), 'Сохраняет метки JourneyMap и настройки options.txt в ваш аккаунт для переноса на другой ПК');
    await save.click();
    await h.flush();
    assert.equal(await restore.isDisabled(), true);
    await h.settle('backup_cloud_profile', { value: { exists: true, updatedAt, waypointCount: 14 } });
    await expectToast(h, 'Сохранено в облако (меток JourneyMap: 14)', 'success');
    assert.equal(await card.locator('p').textContent(), 'Последний бэкап: сегодня в 11:30 · меток JourneyMap: 14');
    await restore.click();
    await expectToast(h, 'Восстановлено файлов: 5 (меток JourneyMap: 0)', 'success');
    assert.equal(await card.locator('p').textContent(), 'Последний бэкап: сегодня в 11:30 · меток JourneyMap: 14');
    await h.close();

    const denied = await openPage({
      table: { get_launcher_state: { value: launcherState({ hasTokens: true }) }, refresh_mc_session: { value: { allowed: false, userId: 'u-1' } } },
    });
    await denied.page.locator('.vh-denied').waitFor();
    await denied.page.getByRole('button', { name: 'Настройки' }).click();
    for (const name of ['Сохранить в облако', 'Восстановить'])
      assert.equal(await denied.page.locator('[data-panel="settings"]').getByRole('button', { name }).isDisabled(), true);
    await denied.close();
  });

  test('version card: check, the offered update and its progress', async () => {
    const h = await settingsPanel({ check_update: [{ value: { available: false, currentVersion: '1.0.16' } }, { defer: true }] });
    const card = h.panel.locator('.vh-version');
    assert.equal(await card.locator('.vh-card-title').textContent(), 'Varnholt Launcher v1.0.16');
    await eventually(async () => assert.equal(await card.locator('p').textContent(), 'Установлена актуальная версия'));
    await card.getByRole('button', { name: 'Проверить' }).click();
    await eventually(async () => assert.equal(await card.locator('p').textContent(), 'Проверка обновлений...'));
    await h.settle('check_update', { value: { available: true, version: '1.0.17', notes: '' } });
    await eventually(async () => assert.equal(await card.locator('p').textContent(), 'Доступна версия v1.0.17'));
    await h.set('install_update', { defer: true });
    await card.getByRole('button', { name: 'Обновить' }).click();
    await h.emit('update-progress', { downloaded: 10, total: 40, percent: 25 });
    await eventually(async () => assert.equal(await card.locator('.vh-progress').getAttribute('aria-valuenow'), '25'));
    assert.equal(await card.locator('.vh-play__progress-row').textContent(), 'Загрузка обновления...25%');
    await h.close();
  });

  test('the console shows game output as text, the last 150 lines, and redraws a burst once', async () => {
    const h = await settingsPanel();
    const box = h.panel.locator('.vh-console-card');
    assert.equal(await box.locator('p').textContent(), 'Логи появятся после запуска игры.');
    const hostile = `</pre><img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>`;
    await h.emit('game-log', hostile);
    await h.run(100);
    await eventually(async () => assert.equal(await box.locator('pre').textContent(), hostile));
    assert.equal(await h.page.locator('.vh-console img, .vh-console script').count(), 0);
    // A game printing thousands of lines at once: the console is redrawn once for the burst, not per line.
    const linesInBurst = await h.page.evaluate(() => {
      const pre = document.querySelector('.vh-console');
      window.__redraws = 0;
      new MutationObserver(() => window.__redraws++).observe(pre, { childList: true, characterData: true, subtree: true });
      for (let i = 1; i <= 3000; i++) window.__fake.emit('game-log', `[Client thread/INFO]: line ${i}`);
      return pre.textContent.split('\n').length;
    });
    assert.equal(linesInBurst, 1, 'nothing is redrawn line by line');
    await h.run(100);
    await eventually(async () => {
      const lines = (await box.locator('pre').textContent()).split('\n');
      assert.equal(lines.length, 150);
      assert.equal(lines[0], '[Client thread/INFO]: line 2851');
      assert.equal(lines[149], '[Client thread/INFO]: line 3000');
    });
    assert.ok((await h.page.evaluate(() => window.__redraws)) <= 2, 'one redraw for the burst');
    assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
    await h.close();
  });

  test('sign-out from the settings shows the sign-in card on the main panel', async () => {
    const h = await settingsPanel();
    await h.panel.getByRole('button', { name: 'Выйти из учётной записи' }).click();
    await panelShown(h, 'main');
    await h.page.locator('.vh-login').waitFor();
    assert.equal(await h.count('logout_varnholt'), 1);
    assert.equal(await h.panel.getByRole('button', { name: 'Выйти из учётной записи' }).count(), 0);
    await h.close();
  });

  test('a theme chosen before the stored settings arrive is kept and saved once they do', async () => {
    const h = await openPage({ table: { get_launcher_state: { defer: true } } });
    await h.page.locator('[data-panel="main"] .vh-theme-button').click();
    await h.flush();
    assert.equal(await h.count('save_settings'), 0, 'the defaults are never saved');
    await h.settle('get_launcher_state', { value: launcherState() });
    await eventually(async () => assert.equal(await h.count('save_settings'), 1));
    const [save] = await h.calls('save_settings');
    assert.deepEqual(save.args.settings, { ...SETTINGS, theme: 'light' });
    assert.equal(await h.page.evaluate(() => document.documentElement.className), 'theme-light');
    await h.close();
  });
});
