// The optional mods: the catalogue and the player's choice.
import type { Core } from './core';
import type { Notices } from './notices';
import type { Settings } from './settings';

export function createMods({ invoke, set }: Core, { showToast }: Notices, { saveSettingsPatch }: Settings) {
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

  async function resetOptionalMods() {
    if (await saveSettingsPatch({ enabledOptionalMods: null })) {
      showToast('Восстановлен рекомендуемый набор опциональных модов.', 'success');
    }
  }

  return { loadOptionalMods, resetOptionalMods };
}

export type Mods = ReturnType<typeof createMods>;
