// The launcher's own update: the check (silent or asked for) and the installation.
import type { UpdateCheckResult } from '../lib/types';
import { toText, type Core } from './core';
import type { Notices } from './notices';

export function createUpdate({ invoke, get, set }: Core, { showToast }: Notices) {
  let updateCheckInFlight = false;
  let lastUpdateCheckAt = 0;
  let lastAnnouncedVersion: string | null = null;

  async function checkForUpdate(silent: boolean) {
    if (updateCheckInFlight) return;
    updateCheckInFlight = true;
    if (!silent) set({ updateChecking: true });
    try {
      const r = await invoke<UpdateCheckResult>('check_update');
      lastUpdateCheckAt = Date.now();
      set({ updateChecked: true });
      if (r && r.available === true) {
        set({ availableUpdate: r });
        const version = String(r.version ?? '');
        if (!silent || version !== lastAnnouncedVersion) {
          lastAnnouncedVersion = version;
          showToast(`Доступно обновление v${version}`, 'info');
        }
      } else {
        set({ availableUpdate: null });
        if (!silent) {
          const current = r && typeof r.currentVersion === 'string' && r.currentVersion ? r.currentVersion : get().appVersion;
          showToast(`Установлена актуальная версия v${current}`, 'success');
        }
      }
    } catch (e) {
      if (!silent) showToast(`Не удалось проверить обновления: ${toText(e)}`, 'error');
    } finally {
      updateCheckInFlight = false;
      if (!silent) set({ updateChecking: false });
    }
  }

  async function startUpdateInstall() {
    if (get().updateInstalling) return;
    set({ updateInstalling: true, updateProgress: { percent: 0 } });
    try {
      await invoke('install_update');
    } catch (e) {
      set({ updateInstalling: false, updateProgress: null });
      showToast(toText(e), 'error');
    }
  }

  /** When the last check answered (0 before any did). */
  function lastCheckAt() {
    return lastUpdateCheckAt;
  }

  return { checkForUpdate, startUpdateInstall, lastCheckAt };
}

export type Update = ReturnType<typeof createUpdate>;
