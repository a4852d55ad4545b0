import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { eventually, expectToast, openPanel, openSignedIn, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

const MODS = [
  { id: 'journeymap', name: 'JourneyMap', version: '5.1.4', category: 'Карта', description: 'Мини-карта и метки', defaultEnabled: true, conflictsWith: ['voxelmap'] },
  { id: 'voxelmap', name: 'VoxelMap', version: '1.7.10', category: 'Карта', description: '', defaultEnabled: false, conflictsWith: ['journeymap', 'gone'] },
  { id: 'nei', name: 'NotEnoughItems', version: '', category: 'Интерфейс', description: 'Рецепты', defaultEnabled: true, conflictsWith: [] },
  { id: 'waila', name: 'Waila', category: '', description: 'Что под прицелом', defaultEnabled: false, conflictsWith: ['nei'] },
];

async function modsPanel(table = {}, settings = {}) {
  const h = await openSignedIn({ table: { get_optional_mods: { value: MODS }, ...table }, state: { settings } });
  h.panel = await openPanel(h, 'mods', h.page.locator('.vh-nav-card--mods'));
  h.row = (name) => h.panel.getByRole('switch', { name });
  h.saved = async () => (await h.calls('save_settings')).map((c) => c.args.settings.enabledOptionalMods);
  return h;
}

describe('optional mods panel', () => {
  test('mods by category with their badges and conflicts; the defaults are on', async () => {
    const h = await modsPanel();
    await eventually(async () => assert.deepEqual(await h.panel.locator('.vh-section-title').allTextContents(), ['Карта', 'Интерфейс', 'Дополнительные']));
    const jm = h.row('JourneyMap');
    assert.deepEqual(await jm.locator('.vh-badge').allTextContents(), ['5.1.4', 'По умолчанию']);
    assert.deepEqual(await h.row('VoxelMap').locator('.vh-toggle-row__subtitle > span').allTextContents(), ['Взаимоисключим с: JourneyMap, gone']);
    assert.deepEqual(await h.row('NotEnoughItems').locator('.vh-badge').allTextContents(), ['По умолчанию']);
    const on = await Promise.all(MODS.map((m) => h.row(m.name).getAttribute('aria-checked')));
    assert.deepEqual(on, ['true', 'false', 'true', 'false']);
    assert.equal(await h.panel.locator('.vh-panel-subtitle').textContent(), 'Включено 2 из 4');
    await h.close();
  });

  test('switching: the defaults become a list with the new mod last; a conflict goes off with a notice; off removes', async () => {
    const h = await modsPanel();
    await h.row('NotEnoughItems').waitFor();
    await h.row('VoxelMap').click();
    await expectToast(h, 'Включён VoxelMap. Отключён несовместимый мод: JourneyMap.');
    assert.deepEqual(await h.saved(), [['nei', 'voxelmap']]);
    assert.equal(await h.row('JourneyMap').getAttribute('aria-checked'), 'false');
    // Only the switched mod's own list counts: NEI names no conflict, so Waila stays on.
    await h.row('Waila').click();
    await eventually(async () => assert.equal((await h.saved()).length, 2));
    assert.deepEqual((await h.saved())[1], ['voxelmap', 'waila'], 'Waila lists NEI: NEI goes');
    await h.row('NotEnoughItems').click();
    await eventually(async () => assert.equal((await h.saved()).length, 3));
    assert.deepEqual((await h.saved())[2], ['voxelmap', 'waila', 'nei'], 'NEI lists nothing: Waila stays');
    await h.row('VoxelMap').click();
    await eventually(async () => assert.deepEqual((await h.saved())[3], ['waila', 'nei']));
    await h.panel.getByRole('button', { name: 'По умолчанию' }).click();
    await expectToast(h, 'Восстановлен рекомендуемый набор опциональных модов.');
    assert.equal((await h.saved())[4], null);
    assert.equal(await h.row('JourneyMap').getAttribute('aria-checked'), 'true');
    await h.close();
  });

  test('no list: a spinner while it loads, then the retry card; the reset does nothing over it', async () => {
    const h = await modsPanel({ get_optional_mods: [{ error: 'Не удалось загрузить манифест' }, { defer: true }, { value: MODS }] });
    await eventually(async () => assert.equal(await h.panel.locator('.vh-panel-spinner').count(), 1));
    await h.settle('get_optional_mods', { error: 'Не удалось загрузить манифест' });
    await h.panel.locator('.vh-mods-retry').waitFor();
    assert.equal(await h.panel.locator('.vh-mods-retry .vh-card-title').textContent(), 'Список модов не загружен');
    const reset = h.panel.getByRole('button', { name: 'По умолчанию' });
    assert.equal(await reset.isDisabled(), true);
    await reset.click({ force: true });
    await h.flush();
    assert.equal(await h.count('save_settings'), 0);
    assert.equal(await h.toast().count(), 0, 'no success notice over an empty list');
    await h.panel.getByRole('button', { name: 'Повторить' }).click();
    await h.row('JourneyMap').waitFor();
    assert.equal(await reset.isDisabled(), false);
    await h.close();
  });
});
