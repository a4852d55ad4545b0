// Moving between the panels, their headers, and the window drag strip.
import type { PanelId } from '../lib/types';
import type { Core } from './core';
import type { Settings } from './settings';

export function createNavigation({ invoke, get, set }: Core, { loadVisualPacks }: Settings) {
  function showPanel(panel: PanelId) {
    set({ activePanel: panel });
    if (panel === 'settings') void loadVisualPacks();
  }

  function setHeaderScrolled(panel: PanelId, scrolled: boolean) {
    const cur = get().headerScrolled;
    if (cur[panel] !== scrolled) set({ headerScrolled: { ...cur, [panel]: scrolled } });
  }

  // ---- drag strip (macOS) ----
  function startWindowDrag() {
    invoke('plugin:window|start_dragging').catch(() => {});
  }
  function toggleMaximize() {
    invoke('plugin:window|internal_toggle_maximize').catch(() => {});
  }

  return { showPanel, setHeaderScrolled, startWindowDrag, toggleMaximize };
}

export type Navigation = ReturnType<typeof createNavigation>;
