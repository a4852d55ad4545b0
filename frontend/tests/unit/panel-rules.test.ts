import { describe, expect, test } from 'vitest';
import { ramAdvice, ramGb, ramLabel, ramWarnings } from '../../src/lib/memory';
import { CHANGED_BY, mergeCommandSettings } from '../../src/lib/merge';
import { conflictLine, modGroups, modNames, toggleMod } from '../../src/lib/mods';
import { canDeleteGalleryItem, formatShotDate, uploadSize } from '../../src/lib/shots';
import { formatRelativeTime } from '../../src/lib/format';
import { defaultSettings } from '../../src/lib/constants';
import type { OptionalModEntry } from '../../src/lib/types';

describe('memory row', () => {
  test.each([
    [4096, 'Выделено ОЗУ: 4096 МБ (4 ГБ)'],
    [4608, 'Выделено ОЗУ: 4608 МБ (4.5 ГБ)'],
    [2560, 'Выделено ОЗУ: 2560 МБ (2.5 ГБ)'],
    [12288, 'Выделено ОЗУ: 12288 МБ (12 ГБ)'],
    [5000, 'Выделено ОЗУ: 5000 МБ (4.9 ГБ)'],
  ])('label of %i', (mb, text) => expect(ramLabel(mb)).toBe(text));

  test('advice names the machine when its memory is known, else the server', () => {
    expect(ramAdvice(16384, 5120)).toBe('На ПК: 16 ГБ · Рекомендуем 5120 МБ');
    expect(ramAdvice(15800, 5120)).toBe('На ПК: 15 ГБ · Рекомендуем 5120 МБ');
    expect(ramAdvice(0, 4096)).toBe('Рекомендуем 4096 МБ для Brightmoor 1.7.10');
  });

  const LOW = 'Меньше 3 ГБ — сборка с 55 модами может вылетать при загрузке.';
  const HIGH = 'Выделено больше 75% всей ОЗУ — система может подтормаживать.';
  test.each([
    [2560, 16384, [LOW]],
    [3072, 16384, []],
    [6656, 8192, [HIGH]],
    [6144, 8192, []],
    [2560, 3072, [LOW, HIGH]],
    [12288, 0, []],
  ])('warnings for %i MB of %i', (mb, sys, out) => expect(ramWarnings(mb, sys)).toEqual(out));

  test('gigabytes without a fraction have no decimals', () => expect([ramGb(2048), ramGb(3584)]).toEqual(['2', '3.5']));
});

describe('a command answer merged into the page settings', () => {
  const before = { ...defaultSettings(), gameDir: '/g', ramMb: 4096, graphicsPreset: 'balanced', enabledOptionalMods: null };

  test('takes what the command changed and keeps what the player changed meanwhile', () => {
    const answer = { ...before, ramMb: 6144, graphicsPreset: 'max', enabledOptionalMods: ['optifine'] };
    const current = { ...before, discordRpc: false, gameDir: '/g2' };
    expect(mergeCommandSettings(before, answer, current, CHANGED_BY.preset)).toEqual({
      ...current,
      ramMb: 6144,
      graphicsPreset: 'max',
      enabledOptionalMods: ['optifine'],
    });
  });

  test('a key the command may change but did not keeps the page value', () => {
    // A mod switched while a resource pack was applied: the answer still holds the list the command started from.
    const current = { ...before, enabledOptionalMods: ['nei'] };
    expect(mergeCommandSettings(before, { ...before }, current, CHANGED_BY.pack)).toEqual(current);
  });

  test('keys outside the command are never taken, even when the answer differs', () => {
    const current = { ...before, discordRpc: false };
    const answer = { ...before, discordRpc: true, theme: 'dark' };
    expect(mergeCommandSettings(before, answer, current, CHANGED_BY.preset)).toEqual(current);
  });

  test.each([null, 'x', [1]])('an answer that is no record (%s) changes nothing', (answer) => {
    expect(mergeCommandSettings(before, answer, before, CHANGED_BY.preset)).toBe(before);
  });
});

const mod = (id: string, over: Partial<OptionalModEntry> = {}): OptionalModEntry => ({
  id,
  name: id.toUpperCase(),
  category: 'Интерфейс',
  defaultEnabled: false,
  conflictsWith: [],
  ...over,
});

describe('optional mods', () => {
  test('groups keep the order of first appearance; an empty category is "Дополнительные"', () => {
    const mods = [mod('a', { category: 'Карта' }), mod('b', { category: '' }), mod('c', { category: 'Карта' }), mod('d', { category: undefined })];
    expect(modGroups(mods).map((g) => [g.category, g.entries.map((m) => m.id)])).toEqual([
      ['Карта', ['a', 'c']],
      ['Дополнительные', ['b', 'd']],
    ]);
  });

  test('the conflict line names mods by name, unknown ids as they are, drops empty names', () => {
    const mods = [mod('a', { conflictsWith: ['b', 'zz', 'e'] }), mod('b'), mod('e', { name: '' })];
    expect(conflictLine(mods[0], modNames(mods))).toBe('Взаимоисключим с: B, zz');
    expect(conflictLine(mods[1], modNames(mods))).toBeNull();
  });

  const mods = [mod('a', { conflictsWith: ['b'] }), mod('b'), mod('c', { conflictsWith: ['a'] })];
  const names = modNames(mods);
  test.each([
    ['on, its conflict enabled: the conflict goes, the mod joins at the end', ['b', 'x'], 'a', true, ['x', 'a'], ['B']],
    ['on, conflict listed only on the other mod: nothing goes', ['a'], 'b', true, ['a', 'b'], []],
    ['on, already on: stays once', ['a'], 'a', true, ['a'], []],
    ['off: only the mod goes', ['a', 'b', 'c'], 'b', false, ['a', 'c'], []],
  ] as const)('%s', (_what, enabled, id, on, ids, removed) => {
    const entry = mods.find((m) => m.id === id)!;
    expect(toggleMod(enabled, entry, on, names)).toEqual({ ids, removed });
  });
});

describe('screenshots', () => {
  test.each([
    [4000, 3000, 1440, 1080],
    [1280, 720, 1280, 720],
    [3840, 1080, 1920, 540],
    [1920, 1200, 1728, 1080],
    [0, 0, 1, 1],
  ])('%ix%i is sent as %ix%i', (w, h, ow, oh) => expect(uploadSize(w, h)).toEqual({ width: ow, height: oh }));

  test.each([
    [{ tier: 'admin', nickname: 'Root' }, 'Steve', true],
    [{ tier: 'player', nickname: 'steve' }, 'Steve', true],
    [{ tier: 'player', nickname: 'steve' }, 'Steve2', false],
    [{ tier: 'premium' }, 'Steve', false],
    [{ nickname: '' }, '', false],
    [null, 'Steve', false],
  ])('delete button for %j on an entry by %s: %s', (session, author, shown) => {
    expect(canDeleteGalleryItem(session, author)).toBe(shown);
  });

  test('a shot date is empty without a valid time', () => {
    for (const v of [undefined, null, '', 'not a date', {}]) expect(formatShotDate(v)).toBe('');
    expect(formatShotDate(new Date(2026, 2, 2, 9, 5).getTime())).toMatch(/^2 .*09:05$/);
  });
});

describe('relative time', () => {
  const now = new Date(2026, 2, 2, 15, 30).getTime();
  test.each([
    [now - 90_000, 'только что'],
    [now - 180_000, 'сегодня в 15:27'],
    [new Date(2026, 2, 2, 0, 5).getTime(), 'сегодня в 00:05'],
    [new Date(2026, 2, 1, 23, 59).getTime(), 'вчера в 23:59'],
    [new Date(2026, 1, 14, 9, 0).getTime(), '14 февр. в 09:00'],
    [new Date(2025, 4, 3, 18, 7).toISOString(), '3 мая в 18:07'],
    [0, ''],
    [-5, ''],
    ['garbage', ''],
    [null, ''],
  ])('%s gives "%s"', (value, text) => expect(formatRelativeTime(value, now)).toBe(text));
});
