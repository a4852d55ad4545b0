import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { eventually, launcherState, openPage, openPanel, openSignedIn, panelShown, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

const rootClasses = (h) => h.page.evaluate(() => [...document.documentElement.classList].sort().join(' '));
const bodyBg = (h) => h.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const themeButton = (h) => h.page.locator('[data-panel="main"] .vh-theme-button');

describe('theme', () => {
  test('"system" follows the system scheme live and saves nothing', async () => {
    const h = await openPage({ colorScheme: 'light' });
    await h.page.locator('.vh-login').waitFor();
    assert.equal(await rootClasses(h), 'theme-light');
    assert.equal(await bodyBg(h), 'rgb(248, 251, 255)');
    await h.page.emulateMedia({ colorScheme: 'dark' });
    await eventually(async () => assert.equal(await rootClasses(h), 'theme-dark'));
    assert.equal(await bodyBg(h), 'rgb(9, 9, 9)');
    assert.equal(await h.count('save_settings'), 0);
    await h.close();
  });

  test('an unknown stored theme acts as "system"; the button cycles light, dark, system and saves each', async () => {
    const h = await openPage({ colorScheme: 'dark', table: { get_launcher_state: { value: launcherState({ settings: { theme: 'sepia' } }) } } });
    await h.page.locator('.vh-login').waitFor();
    assert.equal(await rootClasses(h), 'theme-dark');
    assert.equal(await themeButton(h).getAttribute('aria-label'), 'Тема: системная (нажмите для смены)');
    const steps = [
      ['light', 'theme-light', 'Тема: светлая (нажмите для смены)'],
      ['dark', 'theme-dark', 'Тема: тёмная (нажмите для смены)'],
      ['system', 'theme-dark', 'Тема: системная (нажмите для смены)'],
    ];
    for (const [i, [theme, cls, label]] of steps.entries()) {
      await themeButton(h).click();
      await eventually(async () => assert.equal(await themeButton(h).getAttribute('aria-label'), label));
      assert.equal(await rootClasses(h), cls);
      const saves = await h.calls('save_settings');
      assert.equal(saves.length, i + 1);
      assert.equal(saves[i].args.settings.theme, theme);
      assert.equal(saves[i].args.settings.gameDir, launcherState().settings.gameDir);
    }
    await h.close();
  });

  test('a failed theme save is not shown; the view transition runs when motion is allowed, never in the Linux web view', async () => {
    const webKitGtk = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';
    for (const [userAgent, transitions] of [[undefined, 2], [webKitGtk, 0]]) {
      const h = await openPage({ userAgent, reducedMotion: 'no-preference', table: { save_settings: { error: 'Failed to save state: x' } } });
      await h.page.locator('.vh-login').waitFor();
      await h.page.evaluate(() => {
        window.__transitions = 0;
        const real = document.startViewTransition?.bind(document);
        document.startViewTransition = (cb) => {
          window.__transitions++;
          return real ? real(cb) : cb();
        };
      });
      await themeButton(h).click();
      await eventually(async () => assert.equal(await rootClasses(h), 'theme-light'));
      await themeButton(h).click();
      await eventually(async () => assert.equal(await rootClasses(h), 'theme-dark'));
      assert.equal(await h.page.evaluate(() => window.__transitions), transitions, userAgent ?? 'chromium');
      await h.flush();
      assert.equal(await h.toast().count(), 0);
      await h.close();
    }
  });

  test('themed colours switch with the root class; the console colours stay dark in both', async () => {
    const h = await openSignedIn({ table: { get_crash_tail: { value: { tail: 'x' } } } });
    await h.page.locator('.vh-play').waitFor();
    await h.emit('game-exit', 1);
    await h.page.locator('.vh-crash__tail').waitFor();
    const colours = () =>
      h.page.evaluate(() => {
        const cs = (sel) => getComputedStyle(document.querySelector(sel));
        return {
          card: cs('.vh-play-card').backgroundColor,
          text: cs('.vh-nav-card__title').color,
          console: cs('.vh-crash__tail').backgroundColor,
          consoleText: cs('.vh-crash__tail').color,
          body: getComputedStyle(document.body).backgroundColor,
        };
      });
    assert.deepEqual(await colours(), {
      card: 'rgba(255, 255, 255, 0.9)',
      text: 'rgb(20, 23, 28)',
      console: 'rgb(10, 11, 13)',
      consoleText: 'rgb(203, 213, 225)',
      body: 'rgb(248, 251, 255)',
    });
    await h.page.emulateMedia({ colorScheme: 'dark' });
    await eventually(async () =>
      assert.deepEqual(await colours(), {
        card: 'rgb(17, 18, 20)',
        text: 'rgb(242, 243, 245)',
        console: 'rgb(10, 11, 13)',
        consoleText: 'rgb(203, 213, 225)',
        body: 'rgb(9, 9, 9)',
      }),
    );
    await h.close();
  });
});

describe('root view and navigation', () => {
  test('platform: a "mac" platform text draws the drag strip; otherwise desktop, whatever the agent says', async () => {
    const mac = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';
    const cases = [
      [{ platform: 'MacIntel' }, 'macos'],
      [{ platform: 'Linux x86_64', userAgent: mac }, 'desktop'],
      [{ platform: '', userAgent: mac }, 'macos'],
    ];
    for (const [opts, kind] of cases) {
      const h = await openPage({ ...opts, table: { 'plugin:window|start_dragging': { value: null } } });
      await h.page.locator('.vh-login').waitFor();
      assert.equal(await h.page.locator('.vh-shell').getAttribute('data-platform'), kind, JSON.stringify(opts));
      assert.equal(await h.page.locator('.vh-drag-strip').count(), kind === 'macos' ? 1 : 0);
      const top = await h.page.locator('[data-panel="main"] .vh-panel-header').evaluate((el) => getComputedStyle(el).paddingTop);
      assert.equal(top, kind === 'macos' ? '34px' : '12px');
      if (kind === 'macos') {
        await h.page.mouse.move(200, 10);
        await h.page.mouse.down();
        await h.page.mouse.up();
        await h.flush();
        assert.equal(await h.count('plugin:window|start_dragging'), 1);
        await h.page.locator('.vh-drag-strip').dblclick();
        await h.flush();
        assert.equal(await h.count('plugin:window|internal_toggle_maximize'), 1);
      }
      await h.close();
    }
  });

  test('gear opens settings; back, a trackpad swipe and a touch swipe return; the history holds two panels at most', async () => {
    const h = await openPage();
    await h.page.locator('.vh-login').waitFor();
    const stack = h.page.locator('.vh-panel-stack');
    const open = async () => {
      await openPanel(h, 'settings', h.page.getByRole('button', { name: 'Настройки' }));
      assert.equal(await stack.getAttribute('data-history'), 'main,settings');
      assert.equal(await h.page.locator('[data-panel="settings"] .vh-panel-title').textContent(), 'Настройки');
      assert.equal(await h.page.locator('[data-panel="settings"] .vh-panel-subtitle').textContent(), 'Brightmoor 1.7.10');
    };
    const atMain = async () => {
      await panelShown(h, 'main');
      assert.equal(await stack.getAttribute('data-history'), 'main');
    };
    await open();
    await h.page.locator('[data-panel="settings"]').getByRole('button', { name: 'Назад' }).click();
    await atMain();

    await open();
    await h.page.mouse.move(220, 400);
    await h.page.mouse.wheel(-50, 0);
    await h.flush();
    assert.equal(await stack.getAttribute('data-history'), 'main,settings', 'a short swipe is not enough');
    await h.page.mouse.wheel(-50, 0);
    await atMain();

    await open();
    const swipe = (x0, x1) =>
      h.page.evaluate(([a, b]) => {
        const el = document.querySelector('.vh-panel-stack');
        const ev = (type, x) => new PointerEvent(type, { bubbles: true, pointerId: 7, pointerType: 'touch', clientX: x, clientY: 300 });
        el.dispatchEvent(ev('pointerdown', a));
        el.dispatchEvent(ev('pointerup', b));
      }, [x0, x1]);
    await swipe(100, 300); // not from the edge
    await h.flush();
    assert.equal(await stack.getAttribute('data-history'), 'main,settings');
    await swipe(6, 120);
    await atMain();
    await h.close();
  });

  test('coming back, the header of "main" keeps its place while the panel slides in: a click on the gear at once opens settings', async () => {
    const h = await openSignedIn({ reducedMotion: 'no-preference' });
    await h.page.locator('.vh-play').waitFor();
    await h.page.waitForTimeout(500); // real time: the slides run on the compositor
    const gear = h.page.locator('[data-panel="main"] .vh-gear-button');
    const home = await gear.boundingBox();
    const back = async (id) => {
      await h.page.waitForTimeout(500);
      await h.page.locator(`[data-panel="${id}"] .vh-back-button`).click();
    };

    // A player's click where the gear always is, pressed and released while the dashboard still slides in.
    await openPanel(h, 'mods', h.page.locator('.vh-nav-card--mods'));
    await back('mods');
    await h.page.mouse.click(home.x + home.width / 2, home.y + home.height / 2);
    await panelShown(h, 'settings');
    assert.equal(await h.page.evaluate(() => document.documentElement.className), 'theme-light', 'the theme button was not hit');

    await back('settings');
    const samples = [];
    for (const started = Date.now(); Date.now() - started < 250; ) {
      samples.push(
        await h.page.evaluate(() => ({
          gear: Math.round(document.querySelector('[data-panel="main"] .vh-gear-button').getBoundingClientRect().x * 10) / 10,
          sliding: getComputedStyle(document.querySelector('[data-panel="main"]')).transform !== 'none',
        })),
      );
    }
    assert.ok(samples.some((x) => x.sliding), 'the panel was still sliding');
    assert.deepEqual([...new Set(samples.map((x) => x.gear))], [Math.round(home.x * 10) / 10]);
    await h.close();
  });

  test('a panel scrolled by 5 px marks its header; 4 px does not', async () => {
    const h = await openSignedIn();
    await h.page.setViewportSize({ width: 440, height: 300 });
    await h.page.locator('.vh-play').waitFor();
    const scrollTo = (y) => h.page.locator('[data-panel-scroll="main"]').evaluate((el, v) => {
      el.scrollTop = v;
      el.dispatchEvent(new Event('scroll'));
    }, y);
    const header = h.page.locator('[data-panel="main"] .vh-panel-header');
    await scrollTo(4);
    await h.flush();
    assert.doesNotMatch(await header.getAttribute('class'), /scrolled/);
    await scrollTo(5);
    await eventually(async () => assert.match(await header.getAttribute('class'), /vh-panel-header--scrolled/));
    await scrollTo(0);
    await eventually(async () => assert.doesNotMatch(await header.getAttribute('class'), /scrolled/));
    await h.close();
  });

  test('the mods card: no list, five enabled, and the panel it opens', async () => {
    const mods = ['Journey Map', 'NEI', 'Waila', 'Inventory Tweaks', 'Damage Indicators', 'Optifine'].map((name, i) => ({
      id: `m${i}`,
      name,
      version: '1.0',
      category: 'Интерфейс',
      description: '',
      defaultEnabled: i < 5,
      conflictsWith: [],
      files: [],
    }));
    const h = await openSignedIn({ table: { get_optional_mods: [{ error: 'Не удалось получить каталог' }, { value: mods }] } });
    const card = h.page.locator('.vh-nav-card--mods');
    await card.waitFor();
    assert.equal(await card.locator('.vh-nav-card__subtitle').textContent(), 'Настройка клиентских модов');
    assert.equal(await card.locator('.vh-pill').count(), 0);
    await openPanel(h, 'mods', card);
    assert.equal(await h.count('get_optional_mods'), 2, 'an empty list is loaded again on the way in');
    await eventually(async () =>
      assert.equal(await h.page.locator('[data-panel="mods"] .vh-panel-subtitle').textContent(), 'Включено 5 из 6'),
    );
    await openPanel(h, 'main', h.page.locator('[data-panel="mods"]').getByRole('button', { name: 'Назад' }));
    assert.equal(await card.locator('.vh-nav-card__subtitle').textContent(), 'Journey Map, NEI, Waila и ещё 2');
    assert.equal(await card.locator('.vh-pill').textContent(), '5/6');
    await h.close();
  });

  test('the screenshots card: text and count, and the lists it loads', async () => {
    const h = await openSignedIn({ table: { list_local_screenshots: [{ value: [] }, { value: [{ filename: 'a.png' }, { filename: 'b.png' }] }] } });
    const card = h.page.locator('.vh-nav-card--screenshots');
    await card.waitFor();
    assert.equal(await card.locator('.vh-nav-card__subtitle').textContent(), 'Нажмите F2 в игре — снимки появятся здесь');
    assert.equal(await card.locator('.vh-pill').count(), 0);
    await openPanel(h, 'screenshots', card);
    assert.equal(await h.count('get_gallery'), 1);
    assert.equal(await h.page.locator('[data-panel="screenshots"] .vh-panel-subtitle').textContent(), 'Снимки F2 и Галерея баз');
    await h.page.locator('[data-panel="screenshots"]').getByRole('button', { name: 'Назад' }).click();
    await eventually(async () => assert.equal(await card.locator('.vh-pill').textContent(), '2'));
    assert.equal(await card.locator('.vh-nav-card__subtitle').textContent(), 'Снимки F2 · ссылка или публикация в 1 клик');
    await h.close();
  });

  test('each panel keeps its own scroll position across switches', async () => {
    const h = await openSignedIn();
    await h.page.setViewportSize({ width: 440, height: 300 });
    await h.page.locator('.vh-play').waitFor();
    await h.page.locator('[data-panel-scroll="main"]').evaluate((el) => (el.scrollTop = 20));
    await openPanel(h, 'settings', h.page.getByRole('button', { name: 'Настройки' }));
    await openPanel(h, 'main', h.page.locator('[data-panel="settings"]').getByRole('button', { name: 'Назад' }));
    assert.equal(await h.page.locator('[data-panel-scroll="main"]').evaluate((el) => el.scrollTop), 20);
    await h.close();
  });
});
