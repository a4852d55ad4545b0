// The player's screenshots and the server's gallery.
import { toText, type Core } from './core';
import { encodeScreenshotForUpload } from './encode';
import type { Notices } from './notices';

const COPY_FAILED = 'Не удалось скопировать ссылку';

export function createScreenshots({ invoke, set, writeClipboard }: Core, { showToast, copyWithNotice, invokeOrShowError }: Notices) {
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

  /** The picture of one local screenshot as a data address. */
  async function readLocalScreenshot(filename: string): Promise<string> {
    const url = await invoke<unknown>('read_local_screenshot', { filename });
    if (typeof url !== 'string' || url === '') throw new Error('no picture');
    return url;
  }

  /**
   * Uploads one screenshot for its link, or publishes it as well. True when it went up. The clipboard write
   * starts with the click and is handed the link when the upload answers: a web view refuses a write that
   * comes long after the click, and the notice says what really reached the clipboard.
   */
  async function uploadLocalShot(image: string, caption: string, toGallery: boolean): Promise<boolean> {
    const upload = (async () => {
      const imageBase64 = await encodeScreenshotForUpload(image);
      return invoke<{ item?: { imageUrl?: unknown }; error?: unknown } | null>('upload_screenshot', {
        imageBase64,
        caption: caption.trim(),
        publishToGallery: toGallery,
      });
    })();
    const link = upload.then((answer) => {
      const url = answer?.item?.imageUrl;
      if (typeof url !== 'string' || url === '') throw new Error('no link');
      return url;
    });
    const copied = writeClipboard(link).then(
      () => true,
      () => false,
    );
    let answer: Awaited<typeof upload>;
    try {
      answer = await upload;
    } catch (e) {
      showToast(toText(e), 'error');
      return false;
    }
    // The service can answer an unreadable reply as a success that holds no picture, only its message.
    if (!answer?.item && typeof answer?.error === 'string' && answer.error !== '') {
      showToast(answer.error, 'error');
      return false;
    }
    const ok = await copied;
    if (toGallery) {
      showToast(
        ok ? 'Опубликовано в «Галерее баз» и ссылка скопирована' : 'Опубликовано в «Галерее баз», но скопировать ссылку не удалось',
        ok ? 'success' : 'error',
      );
      void loadLocalScreenshots();
      void loadGallery();
    } else {
      showToast(ok ? 'Прямая ссылка на скриншот скопирована' : COPY_FAILED, ok ? 'success' : 'error');
    }
    return true;
  }

  async function copyGalleryLink(url: string) {
    if (url === '') {
      showToast(COPY_FAILED, 'error');
      return;
    }
    await copyWithNotice(url, 'Ссылка на скриншот скопирована', COPY_FAILED);
  }

  function openGalleryImage(url: string) {
    return invokeOrShowError('open_external_url', { url });
  }

  async function deleteGalleryShot(id: string) {
    try {
      await invoke('delete_gallery_screenshot', { id });
      showToast('Скриншот удалён из галереи', 'success');
      void loadLocalScreenshots();
      void loadGallery();
    } catch (e) {
      showToast(toText(e), 'error');
    }
  }

  return {
    loadLocalScreenshots,
    loadGallery,
    openScreenshotsDir,
    readLocalScreenshot,
    uploadLocalShot,
    copyGalleryLink,
    openGalleryImage,
    deleteGalleryShot,
  };
}

export type Screenshots = ReturnType<typeof createScreenshots>;
