// The player's screenshots and the server's gallery.
import type { Core } from './core';

export function createScreenshots({ invoke, set }: Core) {
  async function loadLocalScreenshots() {
    set({ localScreenshotsLoading: true });
    try {
      const list = await invoke('list_local_screenshots');
      if (Array.isArray(list)) set({ localScreenshots: list });
    } catch {
      // keeps the old list
    } finally {
      set({ localScreenshotsLoading: false });
    }
  }

  async function loadGallery() {
    set({ galleryLoading: true });
    try {
      const answer = await invoke<{ items?: unknown }>('get_gallery');
      if (answer && Array.isArray(answer.items)) set({ galleryItems: answer.items });
    } catch {
      // keeps the old list
    } finally {
      set({ galleryLoading: false });
    }
  }

  async function openScreenshotsDir() {
    await invoke('open_screenshots_dir').catch(() => {});
  }

  return { loadLocalScreenshots, loadGallery, openScreenshotsDir };
}

export type Screenshots = ReturnType<typeof createScreenshots>;
