// The status poll's pushes: who is announced as joining, and when the tray and the chat-app activity are told.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createNotices } from '../../src/app/notices';
import { createPresence } from '../../src/app/presence';
import { createServerWatch } from '../../src/app/server';
import { stubCore } from './support';

function parts(statuses: unknown[] = []) {
  const calls: Array<{ cmd: string; args: unknown }> = [];
  const core = stubCore(async <T>(cmd: string, args?: object) => {
    calls.push({ cmd, args });
    if (cmd !== 'get_server_status') return null as T;
    const next = statuses.shift();
    if (next instanceof Error) throw next.message;
    return next as T;
  });
  const presence = createPresence(core);
  const server = createServerWatch(core, createNotices(core), presence);
  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  return { core, presence, server, calls, of };
}

const sample = (...names: string[]) => ({
  online: true,
  playersOnline: names.length,
  playersMax: 30,
  playerSample: names.map((name, id) => ({ id, name })),
});

describe('players who join', () => {
  // One poll per row, in order; `notified` is the notification that poll sends, if any.
  const steps: Array<{ what: string; status: unknown; running?: boolean; notify?: boolean; notified: string | null }> = [
    { what: 'the first sample is only remembered', status: sample('Alex', 'Bob', 'Cid'), notified: null },
    { what: 'a fourth player', status: sample('Alex', 'Bob', 'Cid', 'Dan'), notified: 'На сервер зашёл Dan (4/30)' },
    { what: 'the same names in other letter case', status: sample('ALEX', 'bob', 'CID', 'dan'), notified: null },
    { what: 'the player themself', status: sample('Alex', 'Bob', 'Cid', 'Dan', 'steve_br'), notified: null },
    { what: 'the server goes offline', status: { online: false }, notified: null },
    { what: 'a failed poll', status: new Error('Сервер статуса недоступен: timeout'), notified: null },
    { what: 'back with the players from before', status: sample('Alex', 'Bob', 'Cid', 'Dan'), notified: null },
    { what: 'a join while the game runs', status: sample('Alex', 'Eve'), running: true, notified: null },
    { what: 'after the game, that player is known', status: sample('Alex', 'Eve'), notified: null },
    { what: 'a join with notifications off', status: sample('Alex', 'Eve', 'Fay'), notify: false, notified: null },
    {
      what: 'five at once: one notice naming three',
      status: { ...sample('Alex', 'G1', 'G2', 'G3', 'G4', 'G5'), playersMax: undefined },
      notified: 'На сервер зашли G1, G2, G3 (6/30)',
    },
  ];

  test('over a series of polls', async () => {
    const p = parts(steps.map((s) => s.status));
    p.core.set({ session: { allowed: true, nickname: 'Steve_BR' } });
    for (const step of steps) {
      p.core.set({ gameRunning: step.running ?? false, settings: { ...p.core.get().settings, notifyPlayerJoin: step.notify } });
      const before = p.of('send_native_notification').length;
      await p.server.pollServerStatus();
      const sent = p.of('send_native_notification').slice(before);
      expect(sent, step.what).toEqual(step.notified ? [{ title: 'Varnholt Brightmoor #1', body: step.notified }] : []);
    }
  });

  test('every applied poll tells the tray, a failed one as offline', async () => {
    const p = parts([{ ...sample('Alex'), latencyMs: 31 }, new Error('down')]);
    await p.server.pollServerStatus();
    await p.server.pollServerStatus();
    expect(p.of('update_tray_status')).toEqual([
      { online: 1, maxPlayers: 30, latencyMs: 31, serverOnline: true, gameRunning: false },
      { online: null, maxPlayers: null, latencyMs: null, serverOnline: false, gameRunning: false },
    ]);
  });
});

describe('the chat-app activity', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('sent at once on each change, every 30 s while the game runs, and cleared once when it ends', async () => {
    const p = parts();
    p.core.set({ session: { allowed: true, nickname: 'Steve_BR' }, serverStatus: sample('A', 'B') });
    const activity = () => p.of('sync_discord_presence');
    p.presence.start();
    expect(activity()).toEqual([{ active: false, nickname: 'Steve_BR', playersOnline: 2, playersMax: 30 }]);
    expect(p.of('update_tray_status')).toHaveLength(1);

    p.core.set({ gameRunning: true });
    expect(activity()).toHaveLength(2);
    expect(activity()[1]).toMatchObject({ active: true });
    expect(p.of('update_tray_status').at(-1)).toMatchObject({ gameRunning: true });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(activity()).toHaveLength(3);

    // A new count goes out at once and starts the 30 s over.
    await vi.advanceTimersByTimeAsync(10_000);
    p.core.set({ serverStatus: sample('A', 'B', 'C') });
    expect(activity()).toHaveLength(4);
    expect(activity()[3]).toEqual({ active: true, nickname: 'Steve_BR', playersOnline: 3, playersMax: 30 });
    await vi.advanceTimersByTimeAsync(29_000);
    expect(activity()).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(activity()).toHaveLength(5);

    // A change that the activity does not carry sends nothing.
    p.core.set({ toast: { id: 1, message: 'x', variant: 'info' } });
    expect(activity()).toHaveLength(5);

    p.core.set({ gameRunning: false });
    expect(activity()).toHaveLength(6);
    expect(activity()[5]).toMatchObject({ active: false });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(activity()).toHaveLength(6);

    // While no game runs each new count is still sent, inactive.
    p.core.set({ serverStatus: sample('A') });
    expect(activity().slice(6)).toEqual([{ active: false, nickname: 'Steve_BR', playersOnline: 1, playersMax: 30 }]);
  });

  test('turning the setting off during a game clears the activity and stops the refresh', async () => {
    const p = parts();
    p.presence.start();
    p.core.set({ gameRunning: true });
    p.core.set({ settings: { ...p.core.get().settings, discordRpc: false } });
    const activity = p.of('sync_discord_presence');
    expect(activity.map((a) => (a as { active: boolean }).active)).toEqual([false, true, false]);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(p.of('sync_discord_presence')).toHaveLength(3);
    p.presence.stop();
  });
});
