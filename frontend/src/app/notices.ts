// The one notice on screen and its timer, and the two ways other parts report through it.
import { ERROR_TOAST_MS, TOAST_MS } from '../lib/constants';
import type { ToastVariant } from '../lib/types';
import { toText, type Core } from './core';

const CLIPBOARD_FAILED = 'Не удалось скопировать в буфер обмена';

export function createNotices({ invoke, get, set, writeClipboard }: Core) {
  let toastTimer: ReturnType<typeof setTimeout> | null = null;
  let lastToastId = 0;

  function showToast(message: string, variant: ToastVariant = 'info') {
    if (toastTimer) clearTimeout(toastTimer);
    const id = Math.max(Date.now(), lastToastId + 1);
    lastToastId = id;
    set({ toast: { id, message, variant } });
    toastTimer = setTimeout(
      () => {
        if (get().toast?.id === id) set({ toast: null });
      },
      variant === 'error' ? ERROR_TOAST_MS : TOAST_MS,
    );
  }

  function dismissToast() {
    if (toastTimer) clearTimeout(toastTimer);
    toastTimer = null;
    set({ toast: null });
  }

  function stopTimer() {
    if (toastTimer) clearTimeout(toastTimer);
  }

  /** Copies the text, then says whether it reached the clipboard. */
  async function copyWithNotice(text: string, copied: string, failed = CLIPBOARD_FAILED) {
    try {
      await writeClipboard(text);
      showToast(copied, 'success');
    } catch {
      showToast(failed, 'error');
    }
  }

  /** Runs a command whose only answer worth showing is its error text. */
  async function invokeOrShowError(cmd: string, args?: object) {
    try {
      await invoke(cmd, args);
    } catch (e) {
      showToast(toText(e), 'error');
    }
  }

  return { showToast, dismissToast, stopTimer, copyWithNotice, invokeOrShowError };
}

export type Notices = ReturnType<typeof createNotices>;
