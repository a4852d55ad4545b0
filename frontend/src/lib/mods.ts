// The optional mods: their groups, their conflicts and what switching one does.
import type { OptionalModEntry } from './types';

export const DEFAULT_CATEGORY = 'Дополнительные';

export interface ModGroup {
  category: string;
  entries: OptionalModEntry[];
}

/** Groups in the order their category first appears; entries in list order. */
export function modGroups(mods: readonly OptionalModEntry[]): ModGroup[] {
  const groups = new Map<string, ModGroup>();
  for (const m of mods) {
    const category = typeof m.category === 'string' && m.category.trim() !== '' ? m.category : DEFAULT_CATEGORY;
    let g = groups.get(category);
    if (!g) groups.set(category, (g = { category, entries: [] }));
    g.entries.push(m);
  }
  return [...groups.values()];
}

export function modNames(mods: readonly OptionalModEntry[]): Map<string, string> {
  return new Map(mods.map((m) => [m.id, m.name]));
}

function conflictIds(entry: OptionalModEntry): string[] {
  return Array.isArray(entry.conflictsWith) ? entry.conflictsWith.filter((x): x is string => typeof x === 'string') : [];
}

/** "Взаимоисключим с: A, B", or null when the entry names no conflict. */
export function conflictLine(entry: OptionalModEntry, names: Map<string, string>): string | null {
  const list = conflictIds(entry)
    .map((id) => names.get(id) ?? id)
    .filter((n) => typeof n === 'string' && n !== '');
  return list.length ? `Взаимоисключим с: ${list.join(', ')}` : null;
}

/**
 * The enabled ids after switching `entry`: switching on drops the enabled mods the entry itself lists as
 * conflicting and adds it at the end; switching off drops it. Order is kept.
 */
export function toggleMod(
  enabled: Iterable<string>,
  entry: OptionalModEntry,
  on: boolean,
  names: Map<string, string>,
): { ids: string[]; removed: string[] } {
  let ids = [...enabled];
  const removed: string[] = [];
  if (on) {
    for (const id of conflictIds(entry)) {
      if (ids.includes(id)) {
        ids = ids.filter((x) => x !== id);
        removed.push(names.get(id) ?? id);
      }
    }
    if (!ids.includes(entry.id)) ids.push(entry.id);
  } else {
    ids = ids.filter((x) => x !== entry.id);
  }
  return { ids, removed };
}
