import { describe, expect, test } from 'vitest';
import {
  appendLog,
  buildCrashReport,
  checkNickname,
  crashReportText,
  effectiveTheme,
  enabledModCount,
  enabledModIds,
  exitCode,
  gbOneDecimal,
  modsCardSubtitle,
  nextTheme,
  normalizePreset,
  normalizeTheme,
  platformKind,
  ramRemedyMb,
  remedyLabel,
  signInState,
  viewTransitionsSafe,
} from '../../src/lib/rules';
import type { OptionalModEntry } from '../../src/lib/types';

describe('presets and themes', () => {
  test.each([
    ['laptop', 'laptop'],
    ['fps', 'laptop'],
    ['max', 'max'],
    ['ultra', 'max'],
    ['standard', 'standard'],
    ['balanced', 'standard'],
    ['shaders', 'standard'],
    [undefined, 'standard'],
  ])('normalizePreset(%s) = %s', (input, out) => expect(normalizePreset(input)).toBe(out));

  test.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    ['', 'system'],
    [42, 'system'],
  ])('normalizeTheme(%s) = %s', (input, out) => expect(normalizeTheme(input)).toBe(out));

  test('the theme cycle goes system → light → dark → system, anything else to system', () => {
    expect([nextTheme('system'), nextTheme('light'), nextTheme('dark'), nextTheme('sepia')]).toEqual([
      'light',
      'dark',
      'system',
      'system',
    ]);
  });

  test('the effective theme follows the system only for "system" and unknown values', () => {
    expect(effectiveTheme('system', true)).toBe('dark');
    expect(effectiveTheme('system', false)).toBe('light');
    expect(effectiveTheme('bogus', true)).toBe('dark');
    expect(effectiveTheme('light', true)).toBe('light');
    expect(effectiveTheme('dark', false)).toBe('dark');
  });
});

describe('sign-in state', () => {
  test.each([
    [true, null, 'boot'],
    [true, { allowed: true }, 'boot'],
    [false, null, 'login'],
    [false, {}, 'denied'],
    [false, { needsNickname: true, nickname: 'x', error: 'boom' }, 'denied'],
    [false, { allowed: false, needsNickname: true }, 'denied'],
    [false, { allowed: 'true' }, 'denied'],
    [false, { allowed: true, needsNickname: true }, 'nickname'],
    [false, { allowed: true, needsNickname: false }, 'dashboard'],
    [false, { allowed: true }, 'dashboard'],
  ] as const)('booting %s with %j gives %s', (booting, session, state) => {
    expect(signInState(booting, session as never)).toBe(state);
  });

  test.each([
    ['Steve_BR', 'Steve_BR'],
    ['  Steve_BR  ', 'Steve_BR'],
    ['abc', 'abc'],
    ['a'.repeat(16), 'a'.repeat(16)],
    ['ab', null],
    ['a'.repeat(17), null],
    ['Стив', null],
    ['a-b', null],
    ['a b c', null],
    ['', null],
  ])('nickname %j → %j', (draft, out) => expect(checkNickname(draft)).toBe(out));
});

describe('game log and exit code', () => {
  test('keeps the last 150 lines', () => {
    let log: string[] = [];
    for (let i = 1; i <= 151; i++) log = appendLog(log, `line ${i}`);
    expect(log).toHaveLength(150);
    expect(log[0]).toBe('line 2');
    expect(log[149]).toBe('line 151');
  });

  test.each([
    [1, 1],
    [-1, -1],
    [null, 0],
    [undefined, 0],
    ['3', 3],
    ['x', 0],
  ])('exit payload %j counts as %d', (p, code) => expect(exitCode(p)).toBe(code));
});

describe('crash remedy', () => {
  test.each([
    // ramMb, systemRamMb, stored
    [4096, 16384, 5120],
    [7168, 16384, 8192],
    [8192, 16384, 8192], // at the 8 GB cap: unchanged
    [2048, 8192, 4096],
    [4096, 8192, 5120],
    [6144, 8192, 6144], // the capped value (5120) would lower it: kept
    [8192, 0, 8192], // unknown machine: cap 6144 would lower it: kept
    [3072, 0, 4096],
    [5120, 0, 6144],
    [4608, 6000, 4608], // 65 % of a small machine caps at 4096, below the setting: kept
  ])('ram %d on a %d MB machine stores %d', (ram, sys, out) => {
    expect(ramRemedyMb(ram, sys)).toBe(out);
    expect(ramRemedyMb(ram, sys)).toBeGreaterThanOrEqual(ram);
  });

  test.each([
    // the label names the value the remedy stores
    ['increase_ram', 4096, 16384, 'Увеличить ОЗУ до 5 ГБ'],
    ['increase_ram', 4608, 16384, 'Увеличить ОЗУ до 5 ГБ'],
    ['increase_ram', 5120, 0, 'Увеличить ОЗУ до 6 ГБ'],
    // nothing to raise: at the 8 GB ceiling, or where the machine's cap lies below the setting
    ['increase_ram', 8192, 16384, null],
    ['increase_ram', 8192, 0, null],
    ['increase_ram', 6144, 8192, null],
    ['increase_ram', 4608, 6000, null],
    ['disable_shaders', 8192, 0, 'Отключить шейдеры (Баланс)'],
    ['repair_client', 8192, 0, 'Починить клиент'],
    ['something_new', 4096, 0, 'Починить клиент'],
  ])('remedy %s at %d MB of %d offers %j', (kind, ram, sys, label) => expect(remedyLabel(kind, ram, sys)).toBe(label));

  test.each([
    [6144, '6'],
    [3584, '3.5'],
    [4100, '4'],
    [5000, '4.9'],
  ])('%d MB is "%s" GB in the preset notice', (mb, text) => expect(gbOneDecimal(mb)).toBe(text));
});

describe('crash report', () => {
  test('fallbacks of a failed or empty crash-tail answer', () => {
    expect(buildCrashReport(3, null)).toEqual({
      code: 3,
      source: 'logs/latest.log',
      title: 'Игра завершилась с ошибкой (код 3)',
      hint: null,
      culprit: null,
      actionKind: null,
      tail: '',
    });
    const r = buildCrashReport(1, { source: 'crash-reports/c.txt', title: 'Мало памяти', hint: 'h', culprit: 'IC2', actionKind: 'increase_ram', tail: 'T' });
    expect(r).toMatchObject({ source: 'crash-reports/c.txt', title: 'Мало памяти', culprit: 'IC2', actionKind: 'increase_ram', tail: 'T' });
  });

  test('the copied text, line by line, with the tail', () => {
    const report = buildCrashReport(1, { source: 'crash-reports/c.txt', title: 'Мало памяти', hint: 'Добавьте ОЗУ', culprit: 'IC2', actionKind: 'increase_ram', tail: 'a\nb' });
    const text = crashReportText({ report, appVersion: '1.0.16', platform: 'Linux x86_64', ramMb: 4096, systemRamMb: 16384, graphicsPreset: 'balanced', gameLog: ['x'] });
    expect(text.split('\n')).toEqual([
      'Varnholt Launcher v1.0.16',
      'Platform: Linux x86_64',
      'Exit code: 1',
      'RAM: 4096 MB / 16384 MB',
      'Preset: balanced',
      'Source: crash-reports/c.txt',
      'Diagnosis: Мало памяти',
      'Culprit: IC2',
      'Hint: Добавьте ОЗУ',
      '---',
      'a',
      'b',
    ]);
  });

  test('without a tail the last 30 log lines follow; empty values take their fallbacks', () => {
    const report = buildCrashReport(-1, null);
    const log = Array.from({ length: 40 }, (_, i) => `l${i}`);
    const text = crashReportText({ report, appVersion: '1.0.16', platform: '', ramMb: 3072, systemRamMb: 0, graphicsPreset: '', gameLog: log });
    const lines = text.split('\n');
    expect(lines.slice(0, 8)).toEqual([
      'Varnholt Launcher v1.0.16',
      'Platform: unknown',
      'Exit code: -1',
      'RAM: 3072 MB',
      'Preset: balanced',
      'Source: logs/latest.log',
      'Diagnosis: Игра завершилась с ошибкой (код -1)',
      '---',
    ]);
    expect(lines.slice(8)).toEqual(log.slice(10));
  });
});

describe('mods card and platform', () => {
  const mods = (n: number, defaults: number[] = []): OptionalModEntry[] =>
    Array.from({ length: n }, (_, i) => ({ id: `m${i}`, name: `Mod ${i}`, defaultEnabled: defaults.includes(i) }));

  test('enabled ids come from the setting when it is a list, else from the defaults', () => {
    expect([...enabledModIds(['m1'], mods(3, [0]))]).toEqual(['m1']);
    expect([...enabledModIds(null, mods(3, [0, 2]))]).toEqual(['m0', 'm2']);
    expect([...enabledModIds([], mods(3, [0]))]).toEqual([]);
  });

  test.each([
    [0, null, 'Настройка клиентских модов'],
    [3, [], 'Все опциональные моды отключены'],
    [3, ['m2', 'm0'], 'Mod 0, Mod 2'],
    [6, ['m0', 'm1', 'm2', 'm3', 'm4'], 'Mod 0, Mod 1, Mod 2 и ещё 2'],
  ])('%d mods, enabled %j: "%s"', (n, setting, text) => {
    const list = mods(n);
    expect(modsCardSubtitle(list, enabledModIds(setting, list))).toBe(text);
  });

  test('the count ignores ids that name no mod of the list', () => {
    const list = mods(3);
    expect(enabledModCount(list, enabledModIds(['m0', 'gone'], list))).toBe(1);
  });

  test.each([
    ['MacIntel', 'Mozilla/5.0 (X11; Linux x86_64)', 'macos'],
    ['macintel', '', 'macos'],
    ['Linux x86_64', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'desktop'],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macos'],
    ['', 'Mozilla/5.0 (X11; Linux x86_64)', 'desktop'],
    [undefined, undefined, 'desktop'],
  ])('platform %j with agent %j is %s', (p, ua, kind) => expect(platformKind(p, ua)).toBe(kind));
});

describe('view transitions', () => {
  const webKitGtk = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';
  const safari = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15';
  const chromium = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/156.0.0.0 Safari/537.36';
  test.each([
    ['Linux x86_64', webKitGtk, false], // the Linux web view
    ['', webKitGtk, false],
    ['MacIntel', safari, true], // the macOS web view
    ['Linux x86_64', chromium, true],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0 Safari/537.36 Edg/140.0', true],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64; rv:140.0) Gecko/20100101 Firefox/140.0', true],
  ])('platform %j with agent %j: %s', (p, ua, safe) => expect(viewTransitionsSafe(p, ua)).toBe(safe));
});
