// Times of day and relative dates in Russian, the same in every engine (no reliance on Intl's month names).

const MONTHS = ['янв.', 'февр.', 'мар.', 'апр.', 'мая', 'июн.', 'июл.', 'авг.', 'сент.', 'окт.', 'нояб.', 'дек.'];

const two = (n: number) => String(n).padStart(2, '0');

function toDate(value: unknown): Date | null {
  if (typeof value !== 'number' && typeof value !== 'string') return null;
  if (value === '' || (typeof value === 'number' && value <= 0)) return null;
  const d = new Date(value);
  const t = d.getTime();
  return Number.isNaN(t) || t <= 0 ? null : d;
}

/** "только что", "сегодня в 09:05", "вчера в 21:40", "2 мар. в 12:00"; empty for no time. */
export function formatRelativeTime(value: unknown, now: number = Date.now()): string {
  const d = toDate(value);
  if (!d) return '';
  if (now - d.getTime() < 120_000) return 'только что';
  const clock = `${two(d.getHours())}:${two(d.getMinutes())}`;
  const today = new Date(now);
  const sameDay = (a: Date, b: Date) =>
    a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  if (sameDay(d, today)) return `сегодня в ${clock}`;
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameDay(d, yesterday)) return `вчера в ${clock}`;
  return `${d.getDate()} ${MONTHS[d.getMonth()]} в ${clock}`;
}
