// What the page tells the back end about the server and the game: the tray's status line and the chat-app
// activity. The back end never polls; these pushes are all it knows.
import { PRESENCE_REFRESH_MS } from '../lib/constants';
import { presenceArgs, trayArgs, type PresenceArgs } from '../lib/status';
import type { Core } from './core';

export function createPresence({ store, invoke, get }: Core) {
  let lastPresence: string | null = null;
  let lastRunning: boolean | null = null;
  let refresh: ReturnType<typeof setInterval> | null = null;
  let unsubscribe: (() => void) | null = null;

  function pushTray() {
    const s = get();
    invoke('update_tray_status', trayArgs(s.serverStatus, s.gameRunning)).catch(() => {});
  }

  function currentPresence(): PresenceArgs {
    const s = get();
    return presenceArgs(s.gameRunning, s.settings.discordRpc, s.session?.nickname, s.serverStatus);
  }

  function sendPresence(args: PresenceArgs) {
    invoke('sync_discord_presence', args).catch(() => {});
  }

  /** Sends the activity when one of its inputs changed; while active it is sent again every 30 s. */
  function followPresence() {
    const args = currentPresence();
    const key = JSON.stringify(args);
    if (key === lastPresence) return;
    lastPresence = key;
    if (refresh) clearInterval(refresh);
    refresh = null;
    sendPresence(args);
    if (args.active) refresh = setInterval(() => sendPresence(args), PRESENCE_REFRESH_MS);
  }

  function onChange() {
    const running = get().gameRunning;
    if (running !== lastRunning) {
      lastRunning = running;
      pushTray();
    }
    followPresence();
  }

  /** The first draw: both pushes once, then on every change. */
  function start() {
    lastRunning = get().gameRunning;
    pushTray();
    followPresence();
    unsubscribe = store.subscribe(onChange);
  }

  function stop() {
    unsubscribe?.();
    unsubscribe = null;
    if (refresh) clearInterval(refresh);
    refresh = null;
  }

  return { start, stop, pushTray };
}

export type Presence = ReturnType<typeof createPresence>;
