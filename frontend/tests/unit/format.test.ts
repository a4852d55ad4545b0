import { describe, expect, test } from 'vitest';
import { formatClock, formatPlaytime, formatRelativeTime } from '../../src/lib/format';

test.each([
  [0, 'Новый игрок'],
  [59, '< 1 мин'],
  [0.5, 'Новый игрок'],
  [60, '1 мин'],
  [119.9, '1 мин'],
  [3599, '59 мин'],
  [3600, '1 ч'],
  [3660, '1 ч 1 мин'],
  [360_000, '100 ч'],
  [-5, 'Новый игрок'],
  ['x', 'Новый игрок'],
  ['125', '2 мин'],
  [null, 'Новый игрок'],
])('play time %j is %s', (seconds, text) => {
  expect(formatPlaytime(seconds)).toBe(text);
});

describe('times of day', () => {
  // Local times, whatever the zone the tests run in.
  const now = new Date(2026, 2, 2, 12, 30).getTime();
  const at = (...parts: [number, number, number, number, number]) => new Date(...parts).getTime();

  test.each([
    ['90 s ago', now - 90_000, 'только что'],
    ['3 minutes ago', now - 180_000, 'сегодня в 12:27'],
    ['early today', at(2026, 2, 2, 0, 5), 'сегодня в 00:05'],
    ['late yesterday', at(2026, 2, 1, 23, 59), 'вчера в 23:59'],
    ['two days ago', at(2026, 1, 28, 9, 5), '28 февр. в 09:05'],
    ['in May', at(2025, 4, 9, 18, 40), '9 мая в 18:40'],
    ['as a date text', new Date(2026, 1, 28, 9, 5).toISOString(), '28 февр. в 09:05'],
  ])('%s', (_what, time, text) => {
    expect(formatRelativeTime(time, now)).toBe(text);
  });

  test.each([[undefined], [null], [0], [-1], ['not a date'], [''], [Number.NaN]])('%j gives nothing', (time) => {
    expect(formatRelativeTime(time, now)).toBe('');
  });

  test('the clock: two digits each; nothing for an invalid time', () => {
    expect(formatClock(at(2026, 2, 2, 9, 5))).toBe('09:05');
    expect(formatClock('garbage')).toBe('');
    expect(formatClock(Number.NaN)).toBe('');
  });
});
