// Screenshots of the dashboard's cards in both themes, kept in test-artifacts/ for a person to look at.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { T0, artifactsDir, openSignedIn, setUp, tearDown } from './harness.mjs';
import { cape, classicSkin, startImageHost } from './skins.mjs';

let host;
before(async () => {
  await setUp();
  host = await startImageHost({ '/skin.png': classicSkin(64), '/cape.png': cape() });
});
after(async () => {
  await host?.close();
  await tearDown();
});

const HOUR = 3_600_000;
const curve = [2, 1, 1, 0, 0, 1, 2, 4, 5, 6, 5, 7, 9, 8, 10, 12, 11, 13, 14, 12, 9, 7, 5, 4];

for (const scheme of ['light', 'dark']) {
  test(`the server and profile cards, ${scheme}`, async () => {
    const h = await openSignedIn({
      colorScheme: scheme,
      session: {
        tier: 'premium',
        emailMasked: 's***@mail.ru',
        playtimeSeconds: 93_720,
        lastSeenAt: T0 - 26 * HOUR,
        stats: { blocksMined: 15_234, distanceKm: 87, mobKills: 412, deaths: 9 },
        skinUrl: `${host.base}/skin.png`,
        capeUrl: `${host.base}/cape.png`,
      },
      table: {
        get_server_status: {
          value: {
            online: true,
            playersOnline: 4,
            playersMax: 30,
            latencyMs: 38,
            tps: 19.8,
            playerSample: [
              { name: 'Alex', tier: 'premium', skinUrl: `${host.base}/skin.png` },
              { name: 'Dan', tier: 'admin' },
              { name: 'Mia', tier: 'player' },
              { name: 'Steve_BR' },
            ],
            leaderboard: [
              { name: 'Alex', online: true, playtimeSeconds: 360_000, skinUrl: `${host.base}/skin.png` },
              { name: 'Dan', playtimeSeconds: 151_200 },
              { name: 'Mia', playtimeSeconds: 3_000 },
            ],
            warps: [
              { name: 'spawn', description: 'Главная площадь и рынок' },
              { name: 'farm', ownerName: 'Mia' },
            ],
            events: [
              { actorName: 'Alex', title: 'построил маяк', ts: T0 - 5 * 60_000 },
              { actorName: 'Dan', title: 'открыл портал в Край', ts: T0 - 27 * HOUR },
            ],
            history24h: curve.map((players, i) => ({ ts: T0 - (23 - i) * HOUR, online: true, players, tps: 19.5 })),
          },
        },
      },
    });
    mkdirSync(artifactsDir, { recursive: true });
    const server = h.page.locator('.vh-server');
    await server.locator('.vh-status-pill--online').click();
    await server.locator('.vh-drawer').waitFor();
    await h.run(1000);
    await server.screenshot({ path: join(artifactsDir, `card-server-${scheme}.png`) });
    const profile = h.page.locator('.vh-profile');
    await profile.scrollIntoViewIfNeeded();
    await h.page.waitForFunction(() => document.querySelector('.vh-skin-viewer')?.dataset.texture === 'skin');
    await profile.screenshot({ path: join(artifactsDir, `card-profile-${scheme}.png`) });
    await h.page.locator('.vh-commands').scrollIntoViewIfNeeded();
    await h.shot(`dashboard-links-${scheme}`);
    assert.equal(await h.page.evaluate(() => document.documentElement.className), `theme-${scheme}`);
    await h.close();
  });
}
