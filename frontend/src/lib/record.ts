// Readers of loosely typed answers: each member is checked before it is used.

export type Rec = Record<string, unknown>;

/** The value as an object whose members may be read, else null. */
export function asRecord(value: unknown): Rec | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Rec) : null;
}

export function isNum(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** A finite number as it is, anything else as 0. */
export function numOrZero(value: unknown): number {
  return isNum(value) ? value : 0;
}

/** A list member as a list of objects (other entries dropped); an empty list when it is no list. */
export function recordList(value: unknown): Rec[] {
  return Array.isArray(value) ? value.map(asRecord).filter((r): r is Rec => r !== null) : [];
}

/** A number as the card writes it; nothing for a value that is not one. */
export function numText(value: unknown): string {
  return isNum(value) ? String(value) : '';
}

/** A non-empty text as it is, else the fallback. */
export function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

export function textOrNull(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}
