// The settings record and the operations the settings panel and the crash card share: saving, presets, packs, repair.
import { gbOneDecimal, presetLabel } from '../lib/rules';
import type { LauncherSettings, VisualPacksState } from '../lib/types';
import { toText, type Core } from './core';
import type { Notices } from './notices';

export function createSettings({ invoke, get, set }: Core, { showToast }: Notices) {
  // Nothing is saved until the real settings have been read: the defaults must never replace them.
  let settingsLoaded = false;

  function markLoaded(loaded: boolean) {
    settingsLoaded = loaded;
  }

  function isLoaded() {
    return settingsLoaded;
  }

  /** Shows the patched settings at once and saves the whole record; true when it was saved. */
  async function saveSettingsPatch(patch: Partial<LauncherSettings>): Promise<boolean> {
    const next: LauncherSettings = { ...get().settings, ...patch };
    set({ settings: next });
    if (!settingsLoaded) return false;
    try {
      await invoke('save_settings', { settings: next });
      return true;
    } catch (e) {
      showToast(toText(e), 'error');
      return false;
    }
  }

  async function loadVisualPacks() {
    try {
      const packs = await invoke<VisualPacksState | null>('get_visual_packs_state');
      if (packs != null) set({ visualPacks: packs });
    } catch {
      // keeps the old value
    }
  }

  // ---- presets and repair ----
  async function applyPreset(id: string) {
    if (get().presetApplying) return;
    set({ presetApplying: true });
    try {
      const before = get().settings.ramMb;
      const answer = await invoke<LauncherSettings>('apply_graphics_preset', { preset: id });
      if (answer && typeof answer === 'object') set({ settings: answer });
      await loadVisualPacks();
      const ram = answer && typeof answer.ramMb === 'number' ? answer.ramMb : before;
      showToast(`Пресет «${presetLabel(id)}» применён (ОЗУ: ${gbOneDecimal(ram)} ГБ)`, 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ presetApplying: false });
    }
  }

  async function runRepair() {
    const s = get();
    if (s.repairing || s.gameRunning || s.launching) return;
    set({ repairing: true });
    showToast('Проверка целостности файлов клиента...', 'info');
    try {
      const r = await invoke<{ checked?: number; repaired?: number; removed?: number }>('repair_client');
      const checked = Number(r?.checked ?? 0);
      const repaired = Number(r?.repaired ?? 0);
      const removed = Number(r?.removed ?? 0);
      if (repaired + removed > 0) {
        showToast(
          `Клиент восстановлен: проверено ${checked}, обновлено ${repaired}` + (removed !== 0 ? `, очищено ${removed}` : ''),
          'success',
        );
      } else {
        showToast(`Все файлы клиента (${checked}) в порядке`, 'success');
      }
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ repairing: false });
    }
  }

  return { markLoaded, isLoaded, saveSettingsPatch, loadVisualPacks, applyPreset, runRepair };
}

export type Settings = ReturnType<typeof createSettings>;
