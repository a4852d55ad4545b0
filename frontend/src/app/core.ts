// What every part of the page logic shares: the one state store and the ways out (commands, events, clipboard).
import { createStore, type Store } from '../lib/store';
import type { FrontEndState } from '../lib/types';
import { initialState } from './state';

export const toText = (e: unknown): string => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));
export const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export interface Deps {
  invoke: <T = unknown>(cmd: string, args?: object) => Promise<T>;
  listen: <T = unknown>(event: string, cb: (payload: T) => void) => () => void;
  /** Resolves once the text (or the text the promise gives) is on the clipboard; rejects when it is not. */
  writeClipboard: (text: string | Promise<string>) => Promise<void>;
  platformText: () => string;
}

function copyBySelection(text: string) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.className = 'vh-offscreen';
  document.body.appendChild(area);
  area.select();
  let ok = false;
  try {
    ok = document.execCommand('copy');
  } finally {
    area.remove();
  }
  if (!ok) throw new Error('clipboard refused');
}

/**
 * Writes to the clipboard and says whether it really happened. A text that is still on its way (a link an
 * upload will give) is written through a clipboard item made now, within the click: web views refuse a write
 * that starts after the click's moment has passed.
 */
export async function writeClipboardText(text: string | Promise<string>): Promise<void> {
  const clip = navigator.clipboard;
  if (typeof text !== 'string') {
    if (clip?.write && typeof ClipboardItem === 'function') {
      const blob = text.then((t) => new Blob([t], { type: 'text/plain' }));
      blob.catch(() => {});
      try {
        await clip.write([new ClipboardItem({ 'text/plain': blob })]);
        return;
      } catch {
        // the item was refused: a direct write of the text below is the last try
      }
    }
    return writeClipboardText(await text);
  }
  if (clip?.writeText) {
    try {
      await clip.writeText(text);
      return;
    } catch {
      // fall through to the selection copy, which a click still allows in both web views
    }
  }
  copyBySelection(text);
}

export interface Core extends Deps {
  store: Store<FrontEndState>;
  get: Store<FrontEndState>['get'];
  set: Store<FrontEndState>['set'];
}

export function createCore(deps: Deps, systemPrefersDark: boolean): Core {
  const store: Store<FrontEndState> = createStore(initialState(systemPrefersDark));
  return { ...deps, store, get: store.get, set: store.set };
}
