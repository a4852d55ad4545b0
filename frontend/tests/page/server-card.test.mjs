import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { T0, eventually, expectToast, openSignedIn, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

const HOUR = 3_600_000;
const players = (...names) => names.map((name, id) => ({ id, name, skinUrl: null, tier: 'player' }));

function status(over = {}) {
  return {
    online: true,
    playersOnline: 4,
    playersMax: 30,
    latencyMs: 42,
    serverName: 'Varnholt Brightmoor #1',
    tps: 19.6,
    playerSample: [
      { id: 1, name: 'Alex', tier: 'premium' },
      { id: 2, name: 'Dan', tier: 'admin' },
      { id: 3, name: 'Mia', tier: 'player' },
      { id: 4, name: 'Steve_BR' },
    ],
    leaderboard: [
      { name: 'Alex', online: true, playtimeSeconds: 360_000, blocksMined: 15_000, distanceKm: 87, mobKills: 412, deaths: 9, favoriteActivity: 'Шахтёр' },
      { name: 'Dan', playtimeSeconds: 7200 },
    ],
    warps: [
      { name: 'spawn', description: 'Главная площадь', mapUrl: 'https://map.example/#spawn' },
      { name: 'market', ownerName: 'Mia' },
    ],
    events: [{ id: 1, actorName: 'Alex', title: 'построил маяк', ts: T0 - 5 * 60_000 }],
    history24h: [0, 2, 11, 4].map((p, i) => ({ ts: T0 - (3 - i) * HOUR, online: true, players: p, tps: i === 3 ? 14.2 : 19.5 })),
    ...over,
  };
}

function dashboard(table = {}, session = {}) {
  return openSignedIn({ table, session });
}

const last = async (h, cmd) => (await h.calls(cmd)).at(-1)?.args;

describe('server card', () => {
  test('a status document: title, address, players, ping, the chart; the tray and the activity carry the same counts', async () => {
    const h = await dashboard({ get_server_status: { value: status() } }, { serverPort: 25566 });
    const card = h.page.locator('.vh-server');
    await eventually(async () => assert.equal(await card.locator('.vh-status-pill__count').textContent(), '4/30'));
    assert.equal(await card.locator('.vh-server__title').textContent(), 'Varnholt Brightmoor #1');
    assert.equal(await card.locator('.vh-server__address').textContent(), 'brightmoor.varnholt.example:25566');
    assert.equal(await card.locator('.vh-status-pill__ping').textContent(), '42 мс');
    assert.equal(await card.locator('.vh-status-pill').getAttribute('title'), 'Показать игроков онлайн');
    assert.equal(await card.locator('.vh-chart__label').textContent(), 'Онлайн за 24ч · пик 11');
    assert.equal(await card.locator('.vh-tps').textContent(), '19.6 TPS');
    assert.match(await card.locator('.vh-tps').getAttribute('class'), /vh-tps--good/);
    assert.equal(await card.locator('.vh-chart__line').getAttribute('d'), 'M2.0 35.0 L94.0 30.0 L186.0 7.5 L278.0 25.0');
    assert.deepEqual(await card.locator('.vh-tag').allTextContents(), [
      '1.7.10', 'IC2', 'GraviSuite', 'Thaumcraft 4', 'Forbidden Magic', 'AE2 + Stuff', 'Botania', 'Ender IO', 'Extra Utilities',
    ]);

    // The last point, under the pointer: its time, its players and its own TPS.
    const box = await card.locator('.vh-chart__box').boundingBox();
    await h.page.mouse.move(box.x + box.width - 1, box.y + 20);
    await eventually(async () => assert.equal(await card.locator('.vh-chart__label').textContent(), '12:00 · 4 игр.'));
    assert.equal(await card.locator('.vh-tps').textContent(), '14.2 TPS');
    assert.match(await card.locator('.vh-tps').getAttribute('class'), /vh-tps--bad/);
    assert.equal(await card.locator('.vh-chart__dot').count(), 1);
    await h.page.mouse.move(box.x + 10, box.y - 30);
    await eventually(async () => assert.equal(await card.locator('.vh-chart__dot').count(), 0));

    assert.deepEqual(await last(h, 'update_tray_status'), { online: 4, maxPlayers: 30, latencyMs: 42, serverOnline: true, gameRunning: false });
    assert.deepEqual(await last(h, 'sync_discord_presence'), { active: false, nickname: 'Steve_BR', playersOnline: 4, playersMax: 30 });
    await h.close();
  });

  test('at 440 px beside the players and the ping, a long address is shown whole, port included', async () => {
    const h = await dashboard(
      { get_server_status: { value: status({ playersOnline: 128, playersMax: 200, latencyMs: 1380 }) } },
      { serverHost: 'play.brightmoor.varnholt.example', serverPort: 25570 },
    );
    const card = h.page.locator('.vh-server');
    await eventually(async () => assert.equal(await card.locator('.vh-status-pill__ping').textContent(), '1380 мс'));
    const address = card.locator('.vh-server__address');
    assert.equal(await address.textContent(), 'play.brightmoor.varnholt.example:25570');
    const fit = await address.evaluate((el) => {
      const text = document.createRange();
      text.selectNodeContents(el);
      const box = el.getBoundingClientRect();
      const words = text.getBoundingClientRect();
      const pill = document.querySelector('.vh-status-pill').getBoundingClientRect();
      return {
        overflows: el.scrollWidth > el.clientWidth,
        textInside: words.left >= box.left && words.right <= box.right + 0.5,
        clearOfPill: box.right <= pill.left,
      };
    });
    assert.deepEqual(fit, { overflows: false, textInside: true, clearOfPill: true });
    await h.close();
  });

  test('the drawer: players with their tiers, the top five, warps and events; its actions', async () => {
    const h = await dashboard({ get_server_status: { value: status() } });
    const card = h.page.locator('.vh-server');
    await card.locator('.vh-status-pill--online').click();
    const drawer = card.locator('.vh-drawer');
    await drawer.waitFor();
    assert.deepEqual(await drawer.locator('.vh-chip__name').allTextContents(), ['Alex', 'Dan', 'Mia', 'Steve_BR']);
    assert.deepEqual(await drawer.locator('.vh-tier-tag').allTextContents(), ['Premium', 'Admin']);
    assert.deepEqual(await drawer.locator('.vh-drawer__title').allTextContents(), ['Топ по времени в игре', 'Публичные варпы', 'События мира']);
    assert.deepEqual(await drawer.locator('.vh-leader__time').allTextContents(), ['100 ч', '2 ч']);
    assert.equal(await drawer.locator('.vh-leader').first().locator('.vh-online-dot').getAttribute('title'), 'Сейчас в игре');
    assert.equal(await drawer.locator('.vh-event__text').textContent(), 'Alex · построил маяк');
    assert.equal(await drawer.locator('.vh-event__time').textContent(), 'сегодня в 11:55');
    assert.deepEqual(await drawer.locator('.vh-warp__text').allTextContents(), ['Главная площадь', 'Mia']);

    await drawer.locator('.vh-leader').first().click();
    await eventually(async () =>
      assert.equal(await h.toast().textContent(), 'Alex (Шахтёр): 15000 блоков · 87 км · 412 мобов · 9 смертей'),
    );
    await drawer.getByRole('button', { name: '/warp spawn' }).click();
    await expectToast(h, 'Скопировано: /warp spawn');
    assert.equal(await h.page.evaluate(() => navigator.clipboard.readText()), '/warp spawn');
    // A copy the clipboard refused is reported, not claimed.
    await h.page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
      document.execCommand = () => false;
    });
    await drawer.getByRole('button', { name: '/warp market' }).click();
    await expectToast(h, 'Не удалось скопировать в буфер обмена');
    const maps = drawer.getByRole('button', { name: 'Карта →' });
    await maps.nth(0).click();
    await maps.nth(1).click();
    await eventually(async () =>
      assert.deepEqual((await h.calls('open_external_url')).map((c) => c.args.url), [
        'https://map.example/#spawn',
        'https://brightmoor.varnholt.example/map/',
      ]),
    );
    await card.locator('.vh-status-pill').click();
    await eventually(async () => assert.equal(await card.locator('.vh-drawer').count(), 0));
    await h.close();
  });

  test('a new player is announced once, not the ones already there', async () => {
    const h = await dashboard({ get_server_status: { value: status({ playerSample: players('Alex', 'Bob', 'Cid'), playersOnline: 3 }) } });
    await eventually(async () => assert.equal(await h.page.locator('.vh-status-pill__count').textContent(), '3/30'));
    await h.set('get_server_status', { value: status({ playerSample: players('Alex', 'Bob', 'Cid', 'Dan'), playersOnline: 4 }) });
    await h.run(15_000);
    await h.run(15_000);
    await h.flush();
    const sent = await h.calls('send_native_notification');
    assert.deepEqual(sent.map((c) => c.args), [{ title: 'Varnholt Brightmoor #1', body: 'На сервер зашёл Dan (4/30)' }]);
    assert.deepEqual(await last(h, 'update_tray_status'), { online: 4, maxPlayers: 30, latencyMs: 42, serverOnline: true, gameRunning: false });
    await h.close();
  });

  test('names and texts from the service stay text, on the card and in the notification', async () => {
    const hostile = '<img src=x onerror="window.__pwned=1">';
    const h = await dashboard({ get_server_status: { value: status({ playerSample: players('Alex') }) } });
    await h.page.locator('.vh-status-pill--online').click();
    await h.set('get_server_status', {
      value: status({
        playerSample: players('Alex', hostile),
        warps: [{ name: '<b>x</b>', description: '<script>window.__pwned=2</script>' }],
        events: [{ actorName: '<i>A</i>', title: '<u>t</u>', ts: T0 }],
      }),
    });
    await h.run(15_000);
    const drawer = h.page.locator('.vh-drawer');
    await eventually(async () => assert.equal(await drawer.locator('.vh-chip__name').nth(1).textContent(), hostile));
    assert.equal(await drawer.locator('.vh-warp__text').textContent(), '<script>window.__pwned=2</script>');
    assert.equal(await drawer.locator('.vh-warp__command').textContent(), '/warp <b>x</b>');
    assert.equal(await drawer.locator('.vh-event__text').textContent(), '<i>A</i> · <u>t</u>');
    assert.equal(await h.page.locator('.vh-server img, .vh-server script, .vh-server i, .vh-server u').count(), 0);
    assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
    assert.equal((await last(h, 'send_native_notification')).body, `На сервер зашёл ${hostile} (4/30)`);
    await h.close();
  });

  for (const [what, answer] of [
    ['an offline record', { value: { online: false, playersOnline: 0, playersMax: 30 } }],
    ['a failed poll', { error: 'Сервер статуса недоступен: timeout' }],
  ]) {
    test(`${what}: «Офлайн», a disabled pill, no chart, the tray told the server is offline`, async () => {
      const h = await dashboard({ get_server_status: answer });
      const pill = h.page.locator('.vh-status-pill');
      await eventually(async () => assert.equal((await h.calls('update_tray_status')).length >= 2, true));
      assert.equal(await pill.textContent(), 'Офлайн');
      assert.equal(await pill.isDisabled(), true);
      assert.equal(await h.page.locator('.vh-chart').count(), 0);
      assert.equal(await h.toast().count(), 0);
      assert.deepEqual(await last(h, 'update_tray_status'), {
        online: what === 'a failed poll' ? null : 0,
        maxPlayers: what === 'a failed poll' ? null : 30,
        latencyMs: null,
        serverOnline: false,
        gameRunning: false,
      });
      await h.close();
    });
  }
});
