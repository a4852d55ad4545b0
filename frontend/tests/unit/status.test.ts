import { describe, expect, test } from 'vitest';
import {
  chartAreaPath,
  chartCoords,
  chartLinePath,
  chartPeak,
  chartPoints,
  hoverIndex,
  joinBody,
  leaderStats,
  lowerSet,
  newcomers,
  presenceArgs,
  sampleNames,
  serverAddress,
  knownTierLabel,
  tierLabel,
  serverTitle,
  tpsClass,
  trayArgs,
} from '../../src/lib/status';

const online = (names: unknown[], extra: object = {}) => ({
  online: true,
  playersOnline: names.length,
  playersMax: 30,
  playerSample: names.map((name, id) => ({ id, name })),
  ...extra,
});

describe('who joined', () => {
  test('only an online record with a sample list has names; odd entries are dropped', () => {
    expect(sampleNames({ online: false, playerSample: [{ name: 'A' }] })).toBeNull();
    expect(sampleNames({ online: 'true', playerSample: [{ name: 'A' }] })).toBeNull();
    expect(sampleNames({ online: true })).toBeNull();
    expect(sampleNames(null)).toBeNull();
    expect(sampleNames({ online: true, playerSample: [{ name: 'Alex' }, { name: '' }, { name: 7 }, 'Bob', null, { name: 'Dan' }] })).toEqual([
      'Alex',
      'Dan',
    ]);
  });

  test.each([
    { what: 'a new name', names: ['Alex', 'Bob', 'Dan'], before: ['alex', 'bob'], own: null, joined: ['Dan'] },
    { what: 'names differing only in case', names: ['ALEX', 'bOb'], before: ['alex', 'bob'], own: null, joined: [] },
    { what: 'the player themself', names: ['Steve_BR', 'Dan'], before: [], own: 'steve_br', joined: ['Dan'] },
    { what: 'sample order, each once', names: ['Eve', 'Dan', 'eve', 'Ann'], before: [], own: null, joined: ['Eve', 'Dan', 'Ann'] },
  ])('$what', ({ names, before, own, joined }) => {
    expect(newcomers(names, new Set(before), own)).toEqual(joined);
  });

  test.each([
    { joined: ['Dan'], status: online(['a', 'b', 'c', 'Dan']), count: 4, body: 'На сервер зашёл Dan (4/30)' },
    {
      joined: ['A', 'B', 'C', 'D', 'E'],
      status: online(['A', 'B', 'C', 'D', 'E'], { playersOnline: 9 }),
      count: 5,
      body: 'На сервер зашли A, B, C (9/30)',
    },
    { joined: ['Dan'], status: { online: true, playersOnline: 4 }, count: 4, body: 'На сервер зашёл Dan (4/30)' },
    { joined: ['Dan', 'Eve'], status: { online: true, playersMax: 50 }, count: 2, body: 'На сервер зашли Dan, Eve (2/50)' },
  ])('notification body: $body', ({ joined, status, count, body }) => {
    expect(joinBody(joined, status, count)).toBe(body);
  });

  test('the names are kept lower-cased', () => {
    expect([...lowerSet(['Alex', 'DAN'])]).toEqual(['alex', 'dan']);
  });
});

describe('what the tray and the activity are told', () => {
  test.each([
    { status: online(['a', 'b'], { latencyMs: 42 }), tray: { online: 2, maxPlayers: 30, latencyMs: 42, serverOnline: true } },
    { status: { online: false, playersOnline: 3, playersMax: 30 }, tray: { online: 3, maxPlayers: 30, latencyMs: null, serverOnline: false } },
    { status: null, tray: { online: null, maxPlayers: null, latencyMs: null, serverOnline: false } },
    // Values the back end would refuse are sent as null, so the status line still changes.
    {
      status: { online: true, playersOnline: 2.5, playersMax: -1, latencyMs: '12' },
      tray: { online: null, maxPlayers: null, latencyMs: null, serverOnline: true },
    },
    { status: { online: true, playersOnline: 2 ** 32, playersMax: 30, latencyMs: 1e20 }, tray: { online: null, maxPlayers: 30, latencyMs: null, serverOnline: true } },
  ])('tray $tray', ({ status, tray }) => {
    expect(trayArgs(status, true)).toEqual({ ...tray, gameRunning: true });
  });

  test.each([
    { running: true, rpc: true, active: true },
    { running: true, rpc: undefined, active: true },
    { running: true, rpc: false, active: false },
    { running: false, rpc: true, active: false },
  ])('active: game running $running, setting $rpc', ({ running, rpc, active }) => {
    expect(presenceArgs(running, rpc, 'Steve_BR', online(['a'], { playersMax: 30.5 }))).toEqual({
      active,
      nickname: 'Steve_BR',
      playersOnline: 1,
      playersMax: null,
    });
  });

  test('no session, no record: nulls', () => {
    expect(presenceArgs(false, true, undefined, null)).toEqual({ active: false, nickname: null, playersOnline: null, playersMax: null });
  });
});

describe('the card head', () => {
  test.each([
    { session: { serverHost: 'play.example', serverPort: 25565 }, address: 'play.example' },
    { session: { serverHost: 'play.example', serverPort: 25566 }, address: 'play.example:25566' },
    { session: { serverPort: 25566 }, address: 'fallback.example:25566' },
    { session: { serverHost: 'play.example', serverPort: null }, address: 'play.example' },
    { session: null, address: 'fallback.example' },
  ])('address $address', ({ session, address }) => {
    expect(serverAddress(session, 'fallback.example')).toBe(address);
  });

  test('title: the record, else the session, else the server name', () => {
    expect(serverTitle({ serverName: 'Brightmoor' }, { serverName: 'From session' })).toBe('Brightmoor');
    expect(serverTitle({ serverName: '' }, { serverName: 'From session' })).toBe('From session');
    expect(serverTitle(null, null)).toBe('Varnholt Brightmoor #1');
  });
});

describe('the 24-hour chart', () => {
  const NOW = 1_770_000_000_000;

  test('players 0, 2 and 4 over a scale of 5', () => {
    const points = chartPoints([{ ts: 1, players: 0 }, { ts: 2, players: 2 }, { ts: 3, players: 4 }], 20, 4, NOW);
    expect(chartPeak(points)).toBe(4);
    const coords = chartCoords(points);
    expect(chartLinePath(coords)).toBe('M2.0 35.0 L140.0 23.0 L278.0 11.0');
    expect(chartAreaPath(coords)).toBe('M2.0 35.0 L140.0 23.0 L278.0 11.0 L278.0 40 L2.0 40 Z');
  });

  test('the scale is at least 4, and a value above it stays on the chart', () => {
    const low = chartCoords(chartPoints([{ players: 1 }, { players: 'x' }], 20, 0, NOW));
    expect(low.map((c) => c.y)).toEqual([35 - (1 / 4) * 30, 35]);
    const peak = chartCoords(chartPoints([{ players: 9 }, { players: 0 }], 20, 0, NOW));
    expect(peak[0].y).toBeCloseTo(35 - 0.9 * 30);
  });

  test('one entry starts five minutes before it; none is a flat line at the current count over 30 minutes', () => {
    expect(chartPoints([{ ts: 1_000_000, players: 3, tps: 19 }], 20, 3, NOW)).toEqual([
      { ts: 700_000, players: 3, tps: 19 },
      { ts: 1_000_000, players: 3, tps: 19 },
    ]);
    expect(chartPoints(undefined, 'fast', 6, NOW)).toEqual([
      { ts: NOW - 1_800_000, players: 6, tps: 20 },
      { ts: NOW, players: 6, tps: 20 },
    ]);
    expect(chartPoints('not a list', 18, null, NOW)[1]).toEqual({ ts: NOW, players: 0, tps: 18 });
  });

  test.each([
    [0, 24, 0],
    [0.5, 24, 12],
    [0.51, 3, 1],
    [1, 24, 23],
    [1.4, 24, 23],
    [-0.2, 24, 0],
  ])('the pointer at %f of %i points marks %i', (fraction, n, index) => {
    expect(hoverIndex(fraction, n)).toBe(index);
  });

  test.each([
    [20, 'good'],
    [18.5, 'good'],
    [18.4, 'warn'],
    [15.0, 'warn'],
    [14.9, 'bad'],
  ] as const)('%f TPS is %s', (tps, cls) => {
    expect(tpsClass(tps)).toBe(cls);
  });
});

test('a leader row names the activity, and missing numbers are 0', () => {
  expect(leaderStats({ name: 'Alex', favoriteActivity: 'Шахтёр', blocksMined: 1200, distanceKm: 14.5, mobKills: 33, deaths: 2 })).toBe(
    'Alex (Шахтёр): 1200 блоков · 14.5 км · 33 мобов · 2 смертей',
  );
  expect(leaderStats({ name: 'Dan' })).toBe('Dan (Игрок): 0 блоков · 0 км · 0 мобов · 0 смертей');
});

test.each([
  ['premium', 'Premium', 'Premium'],
  ['admin', 'Admin', 'Admin'],
  ['player', 'Игрок', 'Игрок'],
  ['moderator', null, 'moderator'],
  ['toString', null, 'toString'],
  ['__proto__', null, '__proto__'],
])('tier %s: known label %s, drawer tag %s', (tier, known, tag) => {
  expect(knownTierLabel(tier)).toBe(known);
  expect(tierLabel(tier)).toBe(tag);
});
