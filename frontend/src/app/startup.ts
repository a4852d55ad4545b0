// Start-up, the event subscriptions, every timer and the focus handler; and their end with the page.
import { RUNNING_POLL_MS, STATUS_POLL_MS, UPDATE_CHECK_MS, FOCUS_UPDATE_AFTER_MS, WINDOW_REQUEST_DELAY_MS } from '../lib/constants';
import { appendLog, clampPercent } from '../lib/rules';
import type { FrontEndState, LauncherStateAnswer, ProgressEvent, UpdateProgressEvent } from '../lib/types';
import { toText, type Core } from './core';
import type { Mods } from './mods';
import type { Navigation } from './navigation';
import type { Notices } from './notices';
import type { Play } from './play';
import type { Screenshots } from './screenshots';
import type { ServerWatch } from './server';
import type { Session } from './session';
import type { Settings } from './settings';
import type { Theme } from './theme';
import type { Update } from './update';

export interface StartupParts {
  notices: Notices;
  settings: Settings;
  theme: Theme;
  session: Session;
  play: Play;
  update: Update;
  server: ServerWatch;
  mods: Mods;
  screenshots: Screenshots;
  navigation: Navigation;
}

export function createStartup({ invoke, listen, set, store }: Core, parts: StartupParts) {
  const { showToast, stopTimer } = parts.notices;
  const { adoptStoredSettings } = parts.settings;
  const { applyTheme, currentEffectiveTheme, followSystemScheme } = parts.theme;
  const { refreshSession } = parts.session;
  const { pollGameRunning, handlePlay, onGameExit } = parts.play;
  const { checkForUpdate, lastCheckAt } = parts.update;
  const { pollServerStatus } = parts.server;
  const { loadOptionalMods } = parts.mods;
  const { loadLocalScreenshots } = parts.screenshots;
  const { showPanel } = parts.navigation;
  let disposed = false;
  const cleanups: Array<() => void> = [];

  function onFocus() {
    void pollGameRunning();
    void loadLocalScreenshots();
    if (Date.now() - lastCheckAt() >= FOCUS_UPDATE_AFTER_MS) void checkForUpdate(true);
  }

  function startTimers() {
    const ids = [
      setInterval(() => void pollServerStatus(), STATUS_POLL_MS),
      setInterval(() => void pollGameRunning(), RUNNING_POLL_MS),
      setInterval(() => void checkForUpdate(true), UPDATE_CHECK_MS),
    ];
    window.addEventListener('focus', onFocus);
    cleanups.push(() => {
      ids.forEach((id) => clearInterval(id));
      window.removeEventListener('focus', onFocus);
    });
    const unfollow = followSystemScheme();
    if (unfollow) cleanups.push(unfollow);
  }

  async function subscribe() {
    const table: Array<[string, (p: unknown) => void]> = [
      [
        'launch-progress',
        (p) => {
          const e = p as ProgressEvent | null;
          if (e && typeof e === 'object') set({ launchProgress: { phase: String(e.phase ?? ''), percent: clampPercent(e.percent) } });
        },
      ],
      // A game can print thousands of lines a second: the log is current at once, the console redraws in bursts.
      ['game-log', (p) => store.setSoon((s) => ({ gameLog: appendLog(s.gameLog, typeof p === 'string' ? p : JSON.stringify(p)) }))],
      ['game-exit', (p) => void onGameExit(p)],
      [
        'update-progress',
        (p) => {
          const e = p as UpdateProgressEvent | null;
          if (e && typeof e === 'object') set({ updateProgress: { ...e, percent: clampPercent(e.percent) } });
        },
      ],
      [
        'tray-launch',
        () => {
          showPanel('main');
          void handlePlay();
        },
      ],
    ];
    for (const [name, cb] of table) {
      if (disposed) return;
      const off = await Promise.resolve(listen(name, cb));
      if (disposed) {
        off();
        return;
      }
      cleanups.push(off);
    }
  }

  async function start() {
    applyTheme(currentEffectiveTheme());
    startTimers();
    let ok = false;
    try {
      const st = await invoke<LauncherStateAnswer>('get_launcher_state');
      const patch: Partial<FrontEndState> = {};
      if (typeof st?.appVersion === 'string' && st.appVersion !== '') patch.appVersion = st.appVersion;
      if (typeof st?.systemRamMb === 'number' && st.systemRamMb !== 0) patch.systemRamMb = st.systemRamMb;
      if (typeof st?.recommendedRamMb === 'number' && st.recommendedRamMb !== 0) patch.recommendedRamMb = st.recommendedRamMb;
      set(patch);
      if (st && st.settings && typeof st.settings === 'object') adoptStoredSettings(st.settings);
      applyTheme(currentEffectiveTheme());
      ok = true;
      if (st?.hasTokens === true) await refreshSession();
    } catch (e) {
      showToast(toText(e), 'error');
    }
    if (ok) {
      void pollServerStatus();
      void pollGameRunning();
      void loadOptionalMods();
      void loadLocalScreenshots();
      void checkForUpdate(true);
    }
    set({ booting: false });
    const windowTimer = setTimeout(() => {
      invoke('show_main_window').catch(() => {});
    }, WINDOW_REQUEST_DELAY_MS);
    cleanups.push(() => clearTimeout(windowTimer));
    await subscribe();
  }

  function stop() {
    disposed = true;
    stopTimer();
    cleanups.splice(0).forEach((fn) => fn());
  }

  return { start, stop };
}
