// Play time and times of day as the cards show them. Dates use our own month table: the engines' Russian
// short dates differ (WebKit and Chromium spell some months differently).

const SHORT_MONTHS = ['янв.', 'февр.', 'мар.', 'апр.', 'мая', 'июн.', 'июл.', 'авг.', 'сент.', 'окт.', 'нояб.', 'дек.'];

const two = (n: number) => String(n).padStart(2, '0');

/** A number, or a numeric text, as a number; anything else as NaN. */
function asNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return NaN;
}

export function formatPlaytime(seconds: unknown): string {
  const n = asNumber(seconds);
  const s = Number.isFinite(n) ? Math.max(0, Math.floor(n)) : 0;
  if (s < 60) return s > 0 ? '< 1 мин' : 'Новый игрок';
  const m = Math.floor(s / 60);
  const h = Math.floor(m / 60);
  const r = m % 60;
  if (h === 0) return `${m} мин`;
  return r > 0 ? `${h} ч ${r} мин` : `${h} ч`;
}

/** A time given as milliseconds or as a date text; null when it names no valid time. */
function toDate(time: unknown): Date | null {
  let ms: number;
  if (typeof time === 'number') ms = time;
  else if (typeof time === 'string' && time.trim() !== '') ms = new Date(time).getTime();
  else return null;
  return Number.isFinite(ms) ? new Date(ms) : null;
}

/** Local hours and minutes, "09:05"; empty for an invalid time. */
export function formatClock(time: unknown): string {
  const d = toDate(time);
  return d ? `${two(d.getHours())}:${two(d.getMinutes())}` : '';
}

function dayStart(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

export function formatRelativeTime(time: unknown, now: number = Date.now()): string {
  const d = toDate(time);
  if (!d || d.getTime() <= 0) return '';
  if (now - d.getTime() < 120_000) return 'только что';
  const clock = formatClock(d.getTime());
  const today = dayStart(new Date(now));
  const day = dayStart(d);
  if (day === today) return `сегодня в ${clock}`;
  // The day before by the calendar, not 24 hours back (a clock change makes a day 23 or 25 hours long).
  const yesterday = new Date(now);
  yesterday.setDate(yesterday.getDate() - 1);
  if (day === dayStart(yesterday)) return `вчера в ${clock}`;
  return `${d.getDate()} ${SHORT_MONTHS[d.getMonth()]} в ${clock}`;
}
