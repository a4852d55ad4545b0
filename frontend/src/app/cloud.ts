// The cloud backup of the player's map waypoints and game options.
import { numOrZero } from '../lib/record';
import { toText, type Core } from './core';
import type { Notices } from './notices';

export function createCloud({ invoke, get, set }: Core, { showToast }: Notices) {
  async function saveCloudBackup() {
    const s = get();
    if (s.cloudBusy !== null || s.gameRunning) return;
    set({ cloudBusy: 'save' });
    try {
      const meta = await invoke<{ waypointCount?: unknown } | null>('backup_cloud_profile');
      set({ cloudBackupMeta: meta });
      showToast(`Сохранено в облако (меток JourneyMap: ${numOrZero(meta?.waypointCount)})`, 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ cloudBusy: null });
    }
  }

  async function restoreCloudBackup() {
    const s = get();
    if (s.cloudBusy !== null || s.gameRunning) return;
    set({ cloudBusy: 'restore' });
    try {
      const r = await invoke<{ restoredFiles?: unknown; waypointCount?: unknown } | null>('restore_cloud_profile');
      showToast(`Восстановлено файлов: ${numOrZero(r?.restoredFiles)} (меток JourneyMap: ${numOrZero(r?.waypointCount)})`, 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ cloudBusy: null });
    }
  }

  return { saveCloudBackup, restoreCloudBackup };
}

export type Cloud = ReturnType<typeof createCloud>;
