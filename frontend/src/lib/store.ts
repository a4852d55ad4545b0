// One state object for the page. Reads are synchronous, so guards see a flag the moment it is set, even
// before the next draw.

export interface Store<S> {
  get(): S;
  set(patch: Partial<S> | ((s: S) => Partial<S>)): void;
  /** Changes the state at once but redraws a little later, once for a burst of such changes. */
  setSoon(patch: Partial<S> | ((s: S) => Partial<S>)): void;
  subscribe(fn: () => void): () => void;
}

export const REDRAW_SOON_MS = 60;

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const subs = new Set<() => void>();
  let soon: ReturnType<typeof setTimeout> | null = null;
  const apply = (patch: Partial<S> | ((s: S) => Partial<S>)) => {
    const p = typeof patch === 'function' ? patch(state) : patch;
    state = { ...state, ...p };
  };
  const notify = () => {
    if (soon) clearTimeout(soon);
    soon = null;
    for (const fn of [...subs]) fn();
  };
  return {
    get: () => state,
    set(patch) {
      apply(patch);
      notify();
    },
    setSoon(patch) {
      apply(patch);
      if (!soon) soon = setTimeout(notify, REDRAW_SOON_MS);
    },
    subscribe(fn) {
      subs.add(fn);
      return () => subs.delete(fn);
    },
  };
}
