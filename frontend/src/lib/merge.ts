// Settings that come back from a command which changed a few of them.
import type { LauncherSettings } from './types';

/** The settings keys each command may change; the rest of its answer is the copy it started from. */
export const CHANGED_BY = {
  preset: ['graphicsPreset', 'ramMb', 'enabledOptionalMods'],
  pack: ['enabledOptionalMods'],
} as const satisfies Record<string, ReadonlyArray<keyof LauncherSettings>>;

export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, i) => sameValue(x, b[i]));
  return false;
}

export function sameSettings(a: LauncherSettings, b: LauncherSettings): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof LauncherSettings>;
  return [...keys].every((k) => sameValue(a[k], b[k]));
}

/**
 * The page's settings after a command answered: of the keys the command may change, those its answer changed
 * against the settings it was started with; everything else as the page has it now. A switch flipped while the
 * command ran is kept, not reverted to the command's stale copy.
 */
export function mergeCommandSettings(
  before: LauncherSettings,
  answer: unknown,
  current: LauncherSettings,
  keys: ReadonlyArray<keyof LauncherSettings>,
): LauncherSettings {
  if (!answer || typeof answer !== 'object' || Array.isArray(answer)) return current;
  const a = answer as Record<string, unknown>;
  const out: Record<string, unknown> = { ...current };
  for (const k of keys) {
    if (k in a && !sameValue(a[k], before[k])) out[k] = a[k];
  }
  return out as unknown as LauncherSettings;
}
