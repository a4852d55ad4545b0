// The optional mods: the catalogue and the player's choice.
import { modNames, toggleMod } from '../lib/mods';
import { enabledModIds } from '../lib/rules';
import type { OptionalModEntry } from '../lib/types';
import type { Core } from './core';
import type { Notices } from './notices';
import type { Settings } from './settings';

export function createMods({ invoke, get, set }: Core, { showToast }: Notices, { saveSettingsPatch }: Settings) {
  async function loadOptionalMods() {
    set({ optionalModsLoading: true });
    try {
      const list = await invoke('get_optional_mods');
      if (Array.isArray(list)) set({ optionalMods: list });
    } catch {
      // keeps the old list
    } finally {
      set({ optionalModsLoading: false });
    }
  }

  async function toggleOptionalMod(entry: OptionalModEntry, on: boolean) {
    const s = get();
    const names = modNames(s.optionalMods);
    const { ids, removed } = toggleMod(enabledModIds(s.settings.enabledOptionalMods, s.optionalMods), entry, on, names);
    if (removed.length > 0) showToast(`Включён ${entry.name}. Отключён несовместимый мод: ${removed.join(', ')}.`, 'info');
    await saveSettingsPatch({ enabledOptionalMods: ids });
  }

  async function resetOptionalMods() {
    // The header button acts on the list the panel shows: with no list there is nothing to reset.
    if (get().optionalMods.length === 0) return;
    if (await saveSettingsPatch({ enabledOptionalMods: null })) {
      showToast('Восстановлен рекомендуемый набор опциональных модов.', 'success');
    }
  }

  return { loadOptionalMods, toggleOptionalMod, resetOptionalMods };
}

export type Mods = ReturnType<typeof createMods>;
