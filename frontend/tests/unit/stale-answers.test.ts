// An answer that began before a newer one was shown, or before a sign-out, must not come back on screen.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createNotices } from '../../src/app/notices';
import { createPlay } from '../../src/app/play';
import { createPresence } from '../../src/app/presence';
import { createScreenshots } from '../../src/app/screenshots';
import { createServerWatch } from '../../src/app/server';
import { createSession } from '../../src/app/session';
import { createSettings } from '../../src/app/settings';
import type { FrontEndState, McSessionResponse } from '../../src/lib/types';
import { stubCore } from './support';

/** A back end whose every answer waits until the test gives it. */
function backEnd() {
  const waiting: Array<{ cmd: string; resolve: (value: unknown) => void }> = [];
  const asked: string[] = [];
  return {
    asked,
    invoke: <T>(cmd: string) =>
      new Promise<T>((resolve) => {
        asked.push(cmd);
        waiting.push({ cmd, resolve: resolve as (value: unknown) => void });
      }),
    /** Answers the oldest call of `cmd` still waiting, or the newest one. */
    answer(cmd: string, value: unknown, which: 'oldest' | 'newest' = 'oldest') {
      const mine = waiting.filter((w) => w.cmd === cmd);
      const call = which === 'oldest' ? mine[0] : mine[mine.length - 1];
      if (!call) throw new Error(`no call of ${cmd} is waiting`);
      waiting.splice(waiting.indexOf(call), 1);
      call.resolve(value);
    },
  };
}

function parts() {
  const be = backEnd();
  const core = stubCore(be.invoke);
  const notices = createNotices(core);
  const settings = createSettings(core, notices);
  const session = createSession(core, notices);
  const play = createPlay(core, notices, settings, session, createScreenshots(core, notices));
  return { be, core, session, play, server: createServerWatch(core, notices, createPresence(core)) };
}
type Parts = ReturnType<typeof parts>;

const ALLOWED: McSessionResponse = { allowed: true, needsNickname: false, userId: 'u-4821', nickname: 'Steve_BR' };
const DENIED: McSessionResponse = { allowed: false, userId: 'u-4821' };

async function signOut(p: Parts) {
  const done = p.session.signOut();
  p.be.answer('logout_varnholt', null);
  await done;
}

interface Case {
  what: string;
  shown?: Partial<FrontEndState>;
  /** The request whose answer will come late. */
  start: (p: Parts) => Promise<void>;
  /** What happens meanwhile: a newer request answered first, or a sign-out. */
  overtake: (p: Parts) => Promise<void>;
  cmd: string;
  late: unknown;
  read: (s: FrontEndState) => unknown;
  /** What the screen holds when nothing overtook the request, and when something did. */
  taken: unknown;
  dropped: unknown;
}

const cases: Case[] = [
  {
    what: 'server status',
    start: (p) => p.server.pollServerStatus(),
    overtake: async (p) => {
      const newer = p.server.pollServerStatus();
      p.be.answer('get_server_status', { online: true, playersOnline: 7 }, 'newest');
      await newer;
    },
    cmd: 'get_server_status',
    late: { online: true, playersOnline: 3 },
    read: (s) => s.serverStatus,
    taken: { online: true, playersOnline: 3 },
    dropped: { online: true, playersOnline: 7 },
  },
  {
    what: 'running state',
    start: (p) => p.play.pollGameRunning(),
    overtake: async (p) => {
      const newer = p.play.pollGameRunning();
      p.be.answer('is_game_running', { running: false }, 'newest');
      await newer;
    },
    cmd: 'is_game_running',
    late: { running: true, pid: 4242 },
    read: (s) => s.gameRunning,
    taken: true,
    dropped: false,
  },
  {
    what: 'session refresh',
    shown: { session: ALLOWED },
    start: (p) => p.session.refreshSession(),
    overtake: signOut,
    cmd: 'refresh_mc_session',
    late: ALLOWED,
    read: (s) => s.session,
    taken: ALLOWED,
    dropped: null,
  },
  {
    what: 'access check',
    shown: { session: DENIED },
    start: (p) => p.session.checkAccess(),
    overtake: signOut,
    cmd: 'refresh_mc_session',
    late: ALLOWED,
    read: (s) => ({ session: s.session, notice: s.toast?.message ?? null }),
    taken: { session: ALLOWED, notice: 'Доступ открыт! Добро пожаловать.' },
    dropped: { session: null, notice: null },
  },
];

describe('a late answer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test.each(cases.flatMap((c) => [{ ...c, overtaken: false }, { ...c, overtaken: true }]))(
    '$what (overtaken: $overtaken)',
    async (c) => {
      const p = parts();
      if (c.shown) p.core.set(c.shown);
      const started = c.start(p);
      if (c.overtaken) await c.overtake(p);
      p.be.answer(c.cmd, c.late, 'oldest');
      await vi.advanceTimersByTimeAsync(1000);
      await started;
      expect(c.read(p.core.get())).toEqual(c.overtaken ? c.dropped : c.taken);
      // A sign-out leaves nothing of the old account asked for.
      if (c.overtaken && c.overtake === signOut) expect(p.be.asked).not.toContain('get_cloud_backup_meta');
    },
  );
});
