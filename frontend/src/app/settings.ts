// The settings record and the operations the settings panel and the crash card share: saving, presets, packs, repair.
import { CHANGED_BY, mergeCommandSettings, sameSettings } from '../lib/merge';
import { packNotice, type PackKind } from '../lib/packs';
import { gbOneDecimal, presetLabel } from '../lib/rules';
import type { LauncherSettings, VisualPacksState } from '../lib/types';
import { toText, type Core } from './core';
import type { Notices } from './notices';

export function createSettings({ invoke, get, set }: Core, { showToast, invokeOrShowError }: Notices) {
  // Nothing is saved until the real settings have been read: the defaults must never replace them. What the
  // player changes before that is kept and saved on top of the real settings once they arrive.
  let settingsLoaded = false;
  let pending: Partial<LauncherSettings> = {};
  // The game folder as last stored. A field cleared to type a new one must not store an empty folder, which
  // would put the game, its repair and its backups in whatever folder the launcher was started from.
  let storedGameDir = '';

  function outgoing(next: LauncherSettings): LauncherSettings {
    const blank = typeof next.gameDir !== 'string' || next.gameDir.trim() === '';
    return blank && storedGameDir !== '' ? { ...next, gameDir: storedGameDir } : next;
  }

  async function send(next: LauncherSettings, showFailure: boolean): Promise<boolean> {
    const record = outgoing(next);
    try {
      await invoke('save_settings', { settings: record });
      if (typeof record.gameDir === 'string' && record.gameDir.trim() !== '') storedGameDir = record.gameDir;
      return true;
    } catch (e) {
      if (showFailure) showToast(toText(e), 'error');
      return false;
    }
  }

  /** Takes the settings the back end holds; changes made before they came are laid over them and saved. */
  function adoptStoredSettings(stored: LauncherSettings) {
    settingsLoaded = true;
    if (typeof stored.gameDir === 'string' && stored.gameDir.trim() !== '') storedGameDir = stored.gameDir;
    const early = pending;
    pending = {};
    const merged = { ...stored, ...early };
    set({ settings: merged });
    if (Object.keys(early).length > 0) void send(merged, true);
  }

  /** Shows the patched settings at once and saves the whole record; true when it was saved. */
  async function saveSettingsPatch(patch: Partial<LauncherSettings>): Promise<boolean> {
    const next: LauncherSettings = { ...get().settings, ...patch };
    set({ settings: next });
    if (!settingsLoaded) {
      pending = { ...pending, ...patch };
      return false;
    }
    return send(next, true);
  }

  /** Saves a record the caller has already shown (the theme); a failure is not shown. */
  function saveQuietly(next: LauncherSettings, patch: Partial<LauncherSettings>) {
    if (!settingsLoaded) pending = { ...pending, ...patch };
    else void send(next, false);
  }

  /**
   * Takes what a command changed in the settings, keeping what the player changed while it ran. The command
   * stored its own copy, so when the two differ the page's record is stored again.
   */
  function adoptCommandSettings(before: LauncherSettings, answer: unknown, keys: ReadonlyArray<keyof LauncherSettings>) {
    if (!answer || typeof answer !== 'object') return;
    const merged = mergeCommandSettings(before, answer, get().settings, keys);
    set({ settings: merged });
    if (settingsLoaded && !sameSettings(merged, answer as LauncherSettings)) void send(merged, true);
  }

  async function loadVisualPacks() {
    try {
      const packs = await invoke<VisualPacksState | null>('get_visual_packs_state');
      if (packs != null) set({ visualPacks: packs });
    } catch {
      // keeps the old value
    }
  }

  // ---- presets, packs and repair ----
  async function applyPreset(id: string) {
    if (get().presetApplying) return;
    set({ presetApplying: true });
    try {
      const before = get().settings;
      const answer = await invoke<LauncherSettings>('apply_graphics_preset', { preset: id });
      adoptCommandSettings(before, answer, CHANGED_BY.preset);
      await loadVisualPacks();
      const ram = answer && typeof answer.ramMb === 'number' ? answer.ramMb : before.ramMb;
      showToast(`Пресет «${presetLabel(id)}» применён (ОЗУ: ${gbOneDecimal(ram)} ГБ)`, 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ presetApplying: false });
    }
  }

  /** Switches one pack and takes the packs and the settings the command answers with. */
  async function switchVisualPack(kind: PackKind, packId: string) {
    const before = get().settings;
    const r = await invoke<{ packs?: VisualPacksState | null; settings?: LauncherSettings | null }>('apply_visual_pack', {
      kind,
      packId,
    });
    if (r?.packs) set({ visualPacks: r.packs });
    adoptCommandSettings(before, r?.settings, CHANGED_BY.pack);
  }

  async function applyVisualPack(kind: PackKind, packId: string, label: string) {
    const s = get();
    if (s.packApplying !== null || s.gameRunning) return;
    set({ packApplying: `${kind}:${packId}` });
    try {
      await switchVisualPack(kind, packId);
      showToast(packNotice(kind, packId, label), 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ packApplying: null });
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

  async function openGameDir() {
    await invoke('open_game_dir').catch(() => {});
  }

  function openLatestLog() {
    return invokeOrShowError('open_latest_log');
  }

  return {
    adoptStoredSettings,
    saveSettingsPatch,
    saveQuietly,
    loadVisualPacks,
    applyPreset,
    switchVisualPack,
    applyVisualPack,
    runRepair,
    openGameDir,
    openLatestLog,
  };
}

export type Settings = ReturnType<typeof createSettings>;
