import { createContext } from 'preact';
import { useContext, useLayoutEffect, useState } from 'preact/hooks';
import type { FrontEndState } from '../lib/types';
import type { Launcher } from './launcher';

export const LauncherContext = createContext<Launcher | null>(null);

export function useLauncher(): Launcher {
  const l = useContext(LauncherContext);
  if (!l) throw new Error('LauncherContext missing');
  return l;
}

/** The current page state; every change redraws the subscriber. */
export function useAppState(): FrontEndState {
  const l = useLauncher();
  const [, setTick] = useState(0);
  useLayoutEffect(() => l.store.subscribe(() => setTick((n) => n + 1)), [l]);
  return l.store.get();
}
