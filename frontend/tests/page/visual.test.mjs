// Screenshots of the main states in both themes, kept in test-artifacts/ for a person to look at.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launcherState, openPage, openSignedIn, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

const settle = (h) => h.page.waitForTimeout(700); // real time: CSS and spring animations run on the compositor

for (const scheme of ['light', 'dark']) {
  test(`screenshots, ${scheme}`, async () => {
    let h = await openPage({ colorScheme: scheme, reducedMotion: 'no-preference' });
    await h.page.locator('.vh-login').waitFor();
    await settle(h);
    await h.shot(`login-${scheme}`);
    await h.page.getByRole('button', { name: 'Настройки' }).click();
    await settle(h);
    await h.shot(`settings-${scheme}`);
    await h.close();

    h = await openPage({
      colorScheme: scheme,
      reducedMotion: 'no-preference',
      table: { get_launcher_state: { value: launcherState({ hasTokens: true }) }, refresh_mc_session: { value: { allowed: false, userId: 'u-4821' } } },
    });
    await h.page.locator('.vh-denied').waitFor();
    await settle(h);
    await h.shot(`denied-${scheme}`);
    await h.close();

    h = await openSignedIn({
      colorScheme: scheme,
      reducedMotion: 'no-preference',
      table: {
        launch_game: { defer: true },
        check_update: { value: { available: true, version: '1.0.17', notes: 'Быстрее проверка модов и новый пресет.', currentVersion: '1.0.16' } },
        get_crash_tail: {
          value: {
            source: 'crash-reports/crash-2026-03-02_12.00.00-client.txt',
            title: 'Игре не хватило памяти',
            hint: 'Выделите больше ОЗУ в настройках или примените лёгкий пресет.',
            culprit: 'IndustrialCraft 2',
            actionKind: 'increase_ram',
            tail: 'java.lang.OutOfMemoryError: Java heap space\n\tat ic2.core.block.TileEntityBlock.onLoaded(TileEntityBlock.java:88)',
          },
        },
      },
    });
    await h.page.locator('.vh-play').waitFor();
    await h.toast().click();
    await h.page.locator('.vh-play__main').click();
    await h.emit('launch-progress', { phase: 'Проверка модов (41/55)', percent: 84 });
    await settle(h);
    await h.shot(`dashboard-progress-${scheme}`);
    await h.settle('launch_game', { value: null });
    await h.emit('game-exit', 1);
    await h.page.locator('.vh-crash').waitFor();
    await settle(h);
    await h.shot(`dashboard-crash-${scheme}`);
    await h.close();

    h = await openPage({
      colorScheme: scheme,
      reducedMotion: 'no-preference',
      table: { get_launcher_state: { value: launcherState({ hasTokens: true }) }, refresh_mc_session: { value: { allowed: true, needsNickname: true, userId: 'u-4821' } } },
    });
    await h.page.locator('.vh-nickname').waitFor();
    await h.page.getByPlaceholder('Например, Steve_BR').fill('ab');
    await h.page.getByRole('button', { name: 'Сохранить и продолжить' }).click();
    await settle(h);
    await h.shot(`nickname-${scheme}`);
    assert.equal(await h.toast().count(), 1);
    await h.close();
  });
}
