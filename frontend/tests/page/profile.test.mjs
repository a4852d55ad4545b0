import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { T0, eventually, expectToast, openSignedIn, setUp, tearDown } from './harness.mjs';
import { COLORS, cape, classicSkin, sidedLegacySkin, startImageHost } from './skins.mjs';

let host;
before(async () => {
  await setUp();
  host = await startImageHost({ '/skin.png': classicSkin(64), '/old.png': classicSkin(32), '/cape.png': cape(), '/new.png': classicSkin(64), '/sided.png': sidedLegacySkin() });
});
after(async () => {
  await host?.close();
  await tearDown();
});

function dashboard(session = {}, table = {}, opts = {}) {
  return openSignedIn({ ...opts, session, table });
}

const viewer = (h) => h.page.locator('.vh-skin-viewer');

/** The canvas pixel at (x, y) CSS px of the figure's square, as [r, g, b, a]. */
const pixel = (h, x, y) =>
  h.page.evaluate(([px, py]) => [...document.querySelector('.vh-skin-viewer__canvas').getContext('2d').getImageData(px, py, 1, 1).data], [x, y]);

// Neighbouring texels overlap at their anti-aliased edges, which may round a channel by a step or two.
const TOLERANCE = 3;
function assertColor(actual, rgb, message) {
  const ok = actual[3] === 255 && rgb.every((v, i) => Math.abs(actual[i] - v) <= TOLERANCE);
  assert.ok(ok, `${message ?? 'colour'}: ${actual} is not ${rgb}`);
}

/** Whether any pixel of the rectangle [x, y, w, h] of the figure's square (by default its middle) shows `rgb`. */
const shows = (h, rgb, rect = [58, 50, 60, 80]) =>
  h.page.evaluate(
    ([want, [x, y, w, hh], tolerance]) => {
      const d = document.querySelector('.vh-skin-viewer__canvas').getContext('2d').getImageData(x, y, w, hh).data;
      const near = (i) => d[i + 3] === 255 && want.every((v, k) => Math.abs(d[i + k] - v) <= tolerance);
      for (let i = 0; i < d.length; i += 4) if (near(i)) return true;
      return false;
    },
    [rgb, rect, TOLERANCE],
  );

// The middle of the torso's front as the figure first stands (turned -26°, tilted -7°).
const TORSO = [84, 89];

async function drag(h, dx, dy) {
  const b = await viewer(h).boundingBox();
  const x = b.x + 60;
  const y = b.y + 90;
  await h.page.mouse.move(x, y);
  await h.page.mouse.down();
  await h.page.mouse.move(x + dx, y + dy, { steps: 4 });
  await h.page.mouse.up();
}

const angles = async (h) => [Number(await viewer(h).getAttribute('data-yaw')), Number(await viewer(h).getAttribute('data-pitch'))];

describe('profile card', () => {
  test('the player: nickname, id and e-mail, tier, play time, statistics', async () => {
    const h = await dashboard({
      tier: 'premium',
      emailMasked: 's***@mail.ru',
      playtimeSeconds: 93_720,
      lastSeenAt: T0 - 3_600_000,
      stats: { blocksMined: 15_234, distanceKm: 87, mobKills: 412 },
    });
    const card = h.page.locator('.vh-profile');
    await card.waitFor();
    assert.equal(await card.locator('.vh-profile__nickname').textContent(), 'Steve_BR');
    assert.equal(await card.locator('.vh-profile__id').textContent(), 'ID u-4821 · s***@mail.ru');
    assert.equal(await card.locator('.vh-tier-badge').textContent(), 'Premium');
    assert.match(await card.locator('.vh-tier-badge').getAttribute('class'), /vh-tier-badge--premium/);
    assert.equal(await card.locator('.vh-profile__play').textContent(), 'В игре: 26 ч 2 мин·Последний заход: сегодня в 11:00');
    assert.deepEqual(await card.locator('.vh-stats__value').allTextContents(), ['15234', '87 км', '412', '0']);
    assert.deepEqual(await card.locator('.vh-stats__label').allTextContents(), ['блоков', 'пути', 'мобов', 'смертей']);
    await h.close();
  });

  test('a play-time row too long for 440 px wraps with its separator at the end of the first line', async () => {
    const h = await dashboard({ playtimeSeconds: 1_234_567, lastSeenAt: T0 - 5 * 86_400_000 });
    const row = h.page.locator('.vh-profile__play');
    await row.waitFor();
    assert.equal(await row.textContent(), 'В игре: 342 ч 56 мин·Последний заход: 25 февр. в 12:00');
    const lines = await row.evaluate((el) => {
      const top = (node) => Math.round(node.getBoundingClientRect().top);
      const dot = [...el.querySelectorAll('*')].find((e) => e.textContent === '·');
      const last = [...el.querySelectorAll('*')].find((e) => e.textContent.startsWith('Последний'));
      return { wraps: top(last) > top(el.querySelector('b')), dotWithTime: top(dot) === top(el.querySelector('b')) };
    });
    assert.deepEqual(lines, { wraps: true, dotWithTime: true });
    await h.close();
  });

  for (const c of [
    { tier: null, cls: 'player', label: 'Игрок' },
    { tier: 'admin', cls: 'admin', label: 'Admin' },
    { tier: 'x vh-panel--active', cls: 'player', label: 'Игрок' },
    { tier: 'toString', cls: 'toString', label: 'Игрок' },
  ]) {
    test(`tier ${c.tier}: badge «${c.label}»; no play line or tiles without play time or statistics`, async () => {
      const h = await dashboard({ tier: c.tier, playtimeSeconds: 0, lastSeenAt: null, stats: 'not an object' });
      const badge = h.page.locator('.vh-tier-badge');
      await badge.waitFor();
      assert.equal(await badge.textContent(), c.label);
      assert.equal(await badge.getAttribute('class'), `vh-tier-badge vh-tier-badge--${c.cls}`);
      assert.equal(await h.page.locator('.vh-profile__play').count(), 0);
      assert.equal(await h.page.locator('.vh-stats').count(), 0);
      await h.close();
    });
  }
});

describe('skin figure', () => {
  for (const c of [
    { what: 'a 64 x 64 skin', url: () => `${host.base}/skin.png`, texture: 'skin', torso: COLORS.torsoFront, hasSkin: true },
    {
      what: 'a skin the page may not read',
      url: () => `${host.base}/closed/skin.png`,
      texture: 'placeholder',
      torso: [36, 163, 169],
      hasSkin: true,
      console: [/blocked by CORS policy/, /Failed to load resource/],
    },
    {
      what: 'a skin that is not there',
      url: () => `${host.base}/missing.png`,
      texture: 'placeholder',
      torso: [36, 163, 169],
      hasSkin: true,
      console: [/Failed to load resource/],
    },
    { what: 'an address that is not a web address', url: () => 'file:///etc/passwd', texture: 'placeholder', torso: [36, 163, 169], hasSkin: true },
    { what: 'no skin', url: () => null, texture: 'placeholder', torso: [36, 163, 169], hasSkin: false },
  ]) {
    test(`${c.what}: the figure wears the ${c.texture}, without a notice`, async () => {
      const h = await dashboard({ skinUrl: c.url() }, {}, { expectConsole: c.console });
      await eventually(async () => assert.equal(await viewer(h).getAttribute('data-texture'), c.texture));
      assertColor(await pixel(h, ...TORSO), c.torso);
      assert.equal(await h.toast().count(), 0);
      const avatar = h.page.locator('.vh-profile__head .vh-avatar');
      assert.equal(await avatar.evaluate((el) => el.classList.contains('vh-avatar--loaded')), c.texture === 'skin');
      assert.equal(await h.page.locator('.vh-skin-actions__upload').textContent(), c.hasSkin ? 'Скин (PNG)' : 'Загрузить PNG');
      assert.equal(await h.page.getByRole('button', { name: 'Сбросить скин' }).count(), c.hasSkin ? 1 : 0);
      assert.equal(await h.page.locator('.vh-skin-viewer__cape-button').count(), 0);
      await h.close();
    });
  }

  test('a 64 x 32 skin with the slim model: the left arm is the right one mirrored', async () => {
    const h = await dashboard({ skinUrl: `${host.base}/old.png`, skinModel: 'slim' });
    await eventually(async () => assert.equal(await viewer(h).getAttribute('data-texture'), 'skin'));
    // The figure's right arm stands on the left of the screen, its left arm on the right.
    assert.equal(await shows(h, COLORS.rightArmFront, [40, 60, 28, 60]), true);
    assert.equal(await shows(h, COLORS.rightArmFront, [100, 60, 30, 60]), true, 'the left arm wears the right arm mirrored');
    assert.equal(await h.page.getByRole('radio', { name: 'Slim' }).getAttribute('aria-checked'), 'true');
    await h.close();
  });

  test('a 64 x 32 skin seen from its left: the left limbs show the right ones\' outer sides, not their inner ones', async () => {
    const h = await dashboard({ skinUrl: `${host.base}/sided.png` });
    await eventually(async () => assert.equal(await viewer(h).getAttribute('data-texture'), 'skin'));
    // From -26 to -90 degrees: the figure's left side faces the viewer, its right limbs hidden behind.
    await drag(h, -64 / 0.85, 0);
    assert.equal((await angles(h))[0], -90);
    const all = [0, 0, 176, 176];
    assert.deepEqual(
      {
        armOuter: await shows(h, COLORS.rightArmOuter, all),
        armInner: await shows(h, COLORS.rightArmInner, all),
        legOuter: await shows(h, COLORS.rightLegOuter, all),
        legInner: await shows(h, COLORS.rightLegInner, all),
      },
      { armOuter: true, armInner: false, legOuter: true, legInner: false },
    );
    await h.close();
  });

  test('dragging turns it; the tilt stops at its limits; the cape button turns it round and back', async () => {
    const h = await dashboard({ skinUrl: `${host.base}/skin.png`, capeUrl: `${host.base}/cape.png` });
    await eventually(async () => assert.equal(await viewer(h).getAttribute('data-cape'), 'shown'));
    assert.deepEqual(await angles(h), [-26, -7]);
    assert.equal(await h.page.locator('.vh-model-bar__cape').textContent(), 'Плащ Varnholt активен');
    const capeButton = h.page.locator('.vh-skin-viewer__cape-button');
    assert.equal(await capeButton.textContent(), 'Плащ');
    assert.equal(await shows(h, COLORS.capeOuter), false);

    await drag(h, 100, 0);
    assert.deepEqual(await angles(h), [59, -7]);
    await drag(h, 0, 400);
    assert.deepEqual(await angles(h), [59, -28]);
    await drag(h, 0, -600);
    assert.deepEqual(await angles(h), [59, 22]);
    // 41 more degrees: yaw 100, seen from behind.
    await drag(h, 41 / 0.85, 0);
    assert.deepEqual(await angles(h), [100, 22]);
    assert.equal(await capeButton.textContent(), 'Спереди');

    await capeButton.click();
    assert.deepEqual(await angles(h), [-26, -7]);
    assert.equal(await capeButton.textContent(), 'Плащ');
    assertColor(await pixel(h, ...TORSO), COLORS.torsoFront, 'the figure is drawn at its new angles');
    await capeButton.click();
    assert.deepEqual(await angles(h), [156, -7]);
    assert.equal(await capeButton.textContent(), 'Спереди');
    assert.equal(await shows(h, COLORS.capeOuter), true);
    await h.close();
  });
});

test('the figure is drawn again only when something changed: no drawing while idle, a few frames for an eased turn', async () => {
  const h = await openSignedIn({
    reducedMotion: 'no-preference',
    session: { skinUrl: `${host.base}/skin.png`, capeUrl: `${host.base}/cape.png` },
  });
  await eventually(async () => assert.equal(await viewer(h).getAttribute('data-cape'), 'shown'));
  // Each drawing starts by clearing the canvas.
  await h.page.evaluate(() => {
    const ctx = document.querySelector('.vh-skin-viewer__canvas').getContext('2d');
    const clear = ctx.clearRect.bind(ctx);
    window.__draws = 0;
    ctx.clearRect = (...a) => {
      window.__draws++;
      return clear(...a);
    };
  });
  const draws = () => h.page.evaluate(() => window.__draws);
  await h.run(10_000);
  assert.equal(await draws(), 0, 'idle');
  await h.page.locator('.vh-skin-viewer__cape-button').click();
  await h.run(1000);
  const eased = await draws();
  assert.ok(eased >= 5 && eased <= 40, `an eased turn takes a few frames, not ${eased}`);
  assert.equal(await viewer(h).getAttribute('data-yaw'), '156');
  await h.run(10_000);
  assert.equal(await draws(), eased, 'idle again once the turn has ended');
  await h.close();
});

describe('skin controls', () => {
  const png = classicSkin(64);

  test('uploading a PNG sends its Base64 with the current model; the same file twice uploads twice', async () => {
    const h = await dashboard(
      { skinUrl: null, skinModel: 'slim' },
      { upload_skin: { defer: true } },
    );
    const upload = h.page.locator('.vh-skin-actions__upload');
    await upload.waitFor();
    for (let round = 1; round <= 2; round++) {
      const chooser = h.page.waitForEvent('filechooser');
      await upload.click();
      await (await chooser).setFiles({ name: 'skin.png', mimeType: 'image/png', buffer: png });
      await eventually(async () => assert.equal(await h.pendingOf('upload_skin'), 1));
      assert.equal(await upload.getAttribute('aria-busy'), 'true');
      await h.settle('upload_skin', { value: { skinUrl: `${host.base}/new.png`, skinModel: 'slim' } });
      await expectToast(h, 'Скин обновлён! Он применится при следующем входе на сервер.');
      await eventually(async () => assert.equal(await viewer(h).getAttribute('data-texture'), 'skin'));
    }
    const sent = await h.calls('upload_skin');
    assert.deepEqual(
      sent.map((c) => c.args),
      [1, 2].map(() => ({ pngBase64: png.toString('base64'), model: 'slim' })),
    );
    assert.equal(await upload.textContent(), 'Скин (PNG)');

    // A refused upload leaves the skin as it was.
    await h.set('upload_skin', { error: 'Скин должен быть 64x64 или 64x32' });
    const chooser = h.page.waitForEvent('filechooser');
    await upload.click();
    await (await chooser).setFiles({ name: 'big.png', mimeType: 'image/png', buffer: png });
    await expectToast(h, 'Скин должен быть 64x64 или 64x32');
    assert.equal(await upload.textContent(), 'Скин (PNG)');
    await h.close();
  });

  test('the model switch moves at once; a failing service moves it back with the error', async () => {
    const h = await dashboard({ skinUrl: `${host.base}/skin.png`, skinModel: 'default' }, { upload_skin: { defer: true } });
    const classic = h.page.getByRole('radio', { name: 'Classic' });
    const slim = h.page.getByRole('radio', { name: 'Slim' });
    await slim.click();
    assert.equal(await slim.getAttribute('aria-checked'), 'true');
    await eventually(async () => assert.equal(await h.pendingOf('upload_skin'), 1));
    assert.deepEqual((await h.calls('upload_skin'))[0].args, { pngBase64: '', model: 'slim' });
    await h.settle('upload_skin', { error: 'Не удалось загрузить скин' });
    await eventually(async () => assert.equal(await classic.getAttribute('aria-checked'), 'true'));
    assert.equal(await h.toast().textContent(), 'Не удалось загрузить скин');

    await slim.click();
    await h.settle('upload_skin', { value: { skinUrl: `${host.base}/skin.png`, skinModel: 'slim' } });
    await h.flush();
    assert.equal(await slim.getAttribute('aria-checked'), 'true');
    await classic.click();
    await classic.click();
    await h.flush();
    assert.equal(await h.pendingOf('upload_skin'), 1, 'the model already shown is not sent again');
    await h.close();
  });

  test('import by name: names outside the rule are refused without a request; a good one imports', async () => {
    const h = await dashboard({ skinUrl: null });
    const field = h.page.getByPlaceholder('Ник в Minecraft (Mojang)');
    // The field takes at most 16 characters; longer names are the rule's own unit test.
    for (const bad of ['ab', 'Стив', 'a-b', 'Steve BR', 'x']) {
      await field.fill(bad);
      await field.press('Enter');
      await expectToast(h, 'Введите ник Minecraft (3–16 символов: латиница, цифры, _)');
      await h.page.locator('.vh-toast').click();
    }
    await field.fill('   ');
    assert.equal(await h.page.getByRole('button', { name: 'По нику' }).isDisabled(), true);
    assert.equal(await h.count('import_skin_by_username'), 0);

    await h.set('import_skin_by_username', { value: { skinUrl: `${host.base}/skin.png`, skinModel: 'default', importedFrom: 'Notch_' } });
    await field.fill('  Notch  ');
    await h.page.getByRole('button', { name: 'По нику' }).click();
    await expectToast(h, 'Скин игрока Notch_ загружен');
    assert.deepEqual((await h.calls('import_skin_by_username')).map((c) => c.args), [{ username: 'Notch' }]);
    assert.equal(await field.inputValue(), '');
    await eventually(async () => assert.equal(await viewer(h).getAttribute('data-texture'), 'skin'));
    await h.close();
  });

  test('an import the service answered with its own error is shown as the failure it is', async () => {
    const h = await dashboard({ skinUrl: `${host.base}/skin.png` }, { import_skin_by_username: { value: { error: 'Некорректный ответ сервера' } } });
    const field = h.page.getByPlaceholder('Ник в Minecraft (Mojang)');
    await field.fill('Notch');
    await field.press('Enter');
    await expectToast(h, 'Некорректный ответ сервера', 'error');
    assert.equal(await field.inputValue(), 'Notch');
    assert.equal(await h.page.locator('.vh-skin-actions__upload').textContent(), 'Скин (PNG)', 'the skin stays');
    await h.close();
  });

  test('reset: the standard skin, and the reset button goes', async () => {
    const h = await dashboard({ skinUrl: `${host.base}/skin.png`, skinModel: 'slim' });
    await eventually(async () => assert.equal(await viewer(h).getAttribute('data-texture'), 'skin'));
    await h.page.getByRole('button', { name: 'Сбросить скин' }).click();
    await expectToast(h, 'Скин сброшен на стандартный');
    assert.equal(await h.count('delete_skin'), 1);
    await eventually(async () => assert.equal(await viewer(h).getAttribute('data-texture'), 'placeholder'));
    assert.equal(await h.page.getByRole('radio', { name: 'Classic' }).getAttribute('aria-checked'), 'true');
    assert.equal(await h.page.getByRole('button', { name: 'Сбросить скин' }).count(), 0);
    await h.page.getByRole('button', { name: 'Папка игры' }).click();
    await eventually(async () => assert.equal(await h.count('open_game_dir'), 1));
    await h.close();
  });
});

describe('the dashboard', () => {
  test('the cards in their order', async () => {
    const h = await dashboard();
    await h.page.locator('.vh-commands').waitFor();
    const order = await h.page.$$eval('.vh-main-state > .vh-column > .vh-motion > *', (els) =>
      els.map((el) => [...el.classList].find((c) => /^vh-(server|profile|play-card|nav-card--\w+|commands)$/.test(c))),
    );
    assert.deepEqual(order, [
      'vh-server',
      'vh-profile',
      'vh-play-card',
      'vh-nav-card--mods',
      'vh-nav-card--screenshots',
      'vh-nav-card--cabinet',
      'vh-nav-card--map',
      'vh-commands',
    ]);
    await h.close();
  });

  for (const c of [
    { tier: 'premium', third: ['/kit premium', 'Premium-набор (раз в 7 дн.)'], homes: 'До 5 точек дома' },
    { tier: 'admin', third: ['/kit premium', 'Premium-набор (раз в 7 дн.)'], homes: 'До 5 точек дома' },
    { tier: 'player', third: ['/tpa ник', 'Телепорт к игроку'], homes: 'До 2 точек дома' },
    { tier: null, third: ['/tpa ник', 'Телепорт к игроку'], homes: 'До 2 точек дома' },
  ]) {
    test(`useful commands for tier ${c.tier}`, async () => {
      const h = await dashboard({ tier: c.tier });
      const card = h.page.locator('.vh-commands');
      await card.waitFor();
      assert.equal(await card.locator('.vh-commands__title').textContent(), 'Полезные команды сервера');
      const codes = await card.locator('.vh-commands__code').allTextContents();
      const texts = await card.locator('.vh-commands__text').allTextContents();
      assert.deepEqual(codes, ['/rtp', '/kit start', c.third[0], '//chunk', '/rg claim имя', '/sethome · /home', '/spawn · /tps · /chunks']);
      assert.equal(texts[2], c.third[1]);
      assert.equal(texts[5], c.homes);
      await h.close();
    });
  }

  test('the web cabinet and the world map open through the back end; their failures are shown', async () => {
    const h = await dashboard({ mapUrl: null });
    const cabinet = h.page.locator('.vh-nav-card--cabinet');
    const map = h.page.locator('.vh-nav-card--map');
    await cabinet.waitFor();
    assert.equal(await cabinet.locator('.vh-nav-card__subtitle').textContent(), 'Статус, приваты, дома, почта и Telegram · вход в 1 клик');
    assert.equal(await map.locator('.vh-nav-card__subtitle').textContent(), 'Онлайн-карта Dynmap · brightmoor.varnholt.example/map');
    await cabinet.click();
    await map.click();
    await eventually(async () => assert.equal(await h.count('open_player_cabinet'), 1));
    assert.deepEqual((await h.calls('open_external_url')).map((c) => c.args), [{ url: 'https://brightmoor.varnholt.example/map/' }]);
    assert.equal(await h.toast().count(), 0);

    await h.set('open_player_cabinet', { error: 'Не удалось открыть личный кабинет: нет браузера' });
    await cabinet.click();
    await expectToast(h, 'Не удалось открыть личный кабинет: нет браузера');
    await h.set('open_external_url', { error: 'Некорректная ссылка' });
    await map.click();
    await expectToast(h, 'Некорректная ссылка');
    await h.close();

    const withMap = await dashboard({ mapUrl: 'https://brightmoor.varnholt.example/map/#world;flat;0,64,0' });
    await withMap.page.locator('.vh-nav-card--map').click();
    await eventually(async () =>
      assert.deepEqual((await withMap.calls('open_external_url')).map((c) => c.args.url), ['https://brightmoor.varnholt.example/map/#world;flat;0,64,0']),
    );
    await withMap.close();
  });
});
