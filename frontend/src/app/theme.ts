// The colour theme: the stored choice, the system's scheme, and the root classes that carry them.
import { prefersReducedMotion } from '../kit/spring';
import { effectiveTheme, nextTheme, normalizeTheme, viewTransitionsSafe } from '../lib/rules';
import type { EffectiveTheme, LauncherSettings } from '../lib/types';
import type { Core } from './core';
import type { Settings } from './settings';

/** The system's colour-scheme query, where the page can ask it. */
export function systemSchemeQuery(): MediaQueryList | null {
  return typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
}

export function createTheme({ store, get, set }: Core, settings: Settings, darkQuery: MediaQueryList | null) {
  let appliedTheme: EffectiveTheme | null = null;

  function applyTheme(theme: EffectiveTheme) {
    appliedTheme = theme;
    const root = document.documentElement;
    root.classList.toggle('theme-dark', theme === 'dark');
    root.classList.toggle('theme-light', theme !== 'dark');
    document.body.style.backgroundColor = theme === 'dark' ? '#090909' : '#f8fbff';
  }

  function currentEffectiveTheme(s = get()): EffectiveTheme {
    return effectiveTheme(s.settings.theme, s.systemPrefersDark);
  }

  store.subscribe(() => {
    const t = currentEffectiveTheme();
    if (t !== appliedTheme) applyTheme(t);
  });

  function changeTheme(theme: string) {
    const next: LauncherSettings = { ...get().settings, theme: normalizeTheme(theme) };
    const commit = () => {
      set({ settings: next });
      applyTheme(currentEffectiveTheme());
    };
    const doc = document as Document & { startViewTransition?: (cb: () => void) => unknown };
    const fade = !prefersReducedMotion() && viewTransitionsSafe(navigator.platform, navigator.userAgent);
    if (fade && typeof doc.startViewTransition === 'function') doc.startViewTransition(commit);
    else commit();
    settings.saveQuietly(next, { theme: next.theme });
  }

  function cycleTheme() {
    // An unknown stored value acts as "system", so the button moves on to "light".
    changeTheme(nextTheme(normalizeTheme(get().settings.theme)));
  }

  /** Follows the system's scheme live; returns the unsubscription. */
  function followSystemScheme(): (() => void) | null {
    if (!darkQuery) return null;
    const onScheme = (e: MediaQueryListEvent) => set({ systemPrefersDark: e.matches });
    darkQuery.addEventListener('change', onScheme);
    return () => darkQuery.removeEventListener('change', onScheme);
  }

  return { applyTheme, currentEffectiveTheme, changeTheme, cycleTheme, followSystemScheme };
}

export type Theme = ReturnType<typeof createTheme>;
