// The one notice on screen and its timer.
import { ERROR_TOAST_MS, TOAST_MS } from '../lib/constants';
import type { ToastVariant } from '../lib/types';
import type { Core } from './core';

export function createNotices({ get, set }: Core) {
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

  return { showToast, dismissToast, stopTimer };
}

export type Notices = ReturnType<typeof createNotices>;
