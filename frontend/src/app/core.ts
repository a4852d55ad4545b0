// What every part of the page logic shares: the one state store and the ways out (commands, events, clipboard).
import { createStore, type Store } from '../lib/store';
import type { FrontEndState } from '../lib/types';
import { initialState } from './state';

export const toText = (e: unknown): string => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));
export const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export interface Deps {
  invoke: <T = unknown>(cmd: string, args?: object) => Promise<T>;
  listen: <T = unknown>(event: string, cb: (payload: T) => void) => () => void;
  writeClipboard: (text: string) => Promise<void>;
  platformText: () => string;
}

/** Writes to the clipboard and says whether it really happened. */
export async function writeClipboardText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // fall through to the selection copy, which a click still allows in both web views
    }
  }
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

export interface Core extends Deps {
  store: Store<FrontEndState>;
  get: Store<FrontEndState>['get'];
  set: Store<FrontEndState>['set'];
}

export function createCore(deps: Deps, systemPrefersDark: boolean): Core {
  const store: Store<FrontEndState> = createStore(initialState(systemPrefersDark));
  return { ...deps, store, get: store.get, set: store.set };
}
