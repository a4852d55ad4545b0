// The game server's status, polled for the server card; players who join are announced, and the drawer's actions.
import { MAP_URL } from '../lib/constants';
import { latestOnly } from '../lib/sequence';
import { text, type Rec } from '../lib/record';
import { NOTIFY_TITLE, joinBody, leaderStats, lowerSet, newcomers, sampleNames } from '../lib/status';
import type { Core } from './core';
import type { Notices } from './notices';
import type { Presence } from './presence';

export function createServerWatch({ invoke, get, set }: Core, { showToast, copyWithNotice }: Notices, { pushTray }: Presence) {
  // Answers that started before a newer one was applied are dropped: a slow one would show stale counts and
  // bring back an old player list, announcing the same player twice.
  const statusOrder = latestOnly();
  // The lower-cased names of the last sample seen online; null until the first.
  let previousPlayerNames: Set<string> | null = null;

  function announceJoins(status: unknown) {
    const names = sampleNames(status);
    if (names === null) return;
    const s = get();
    if (previousPlayerNames !== null && s.settings.notifyPlayerJoin !== false && !s.gameRunning) {
      const nickname = typeof s.session?.nickname === 'string' ? s.session.nickname : null;
      const joined = newcomers(names, previousPlayerNames, nickname);
      if (joined.length > 0) {
        invoke('send_native_notification', { title: NOTIFY_TITLE, body: joinBody(joined, status, names.length) }).catch(() => {});
      }
    }
    previousPlayerNames = lowerSet(names);
  }

  async function pollServerStatus() {
    const ticket = statusOrder.begin();
    let status: unknown = null;
    try {
      status = await invoke('get_server_status');
    } catch {
      status = null;
    }
    if (!statusOrder.accept(ticket)) return;
    set({ serverStatus: status });
    announceJoins(status);
    pushTray();
  }

  function togglePlayersDrawer() {
    set((s) => ({ playersDrawerOpen: !s.playersDrawerOpen }));
  }

  async function copyWarpCommand(name: string) {
    const command = `/warp ${name}`;
    await copyWithNotice(command, `Скопировано: ${command}`);
  }

  function openWarpMap(warp: Rec) {
    const url = text(warp.mapUrl, MAP_URL);
    invoke('open_external_url', { url }).catch(() => {});
  }

  function showLeaderStats(entry: Rec) {
    showToast(leaderStats(entry), 'info');
  }

  return { pollServerStatus, togglePlayersDrawer, copyWarpCommand, openWarpMap, showLeaderStats };
}

export type ServerWatch = ReturnType<typeof createServerWatch>;
