// Pure rules of the page: no DOM, no bridge. Unit-tested on their own.
import { GAME_LOG_LINES, GRAPHICS_PRESETS, NICKNAME_RULE } from './constants';
import { text, textOrNull } from './record';
import type {
  CrashReport,
  CrashReportInfo,
  EffectiveTheme,
  McSessionResponse,
  OptionalModEntry,
  ThemeSetting,
} from './types';

export function normalizePreset(value: unknown): 'laptop' | 'standard' | 'max' {
  if (value === 'laptop' || value === 'fps') return 'laptop';
  if (value === 'max' || value === 'ultra') return 'max';
  return 'standard';
}

export function presetLabel(id: string): string {
  return GRAPHICS_PRESETS.find((p) => p.id === id)?.label ?? id;
}

export function normalizeTheme(value: unknown): ThemeSetting {
  return value === 'light' || value === 'dark' || value === 'system' ? value : 'system';
}

export const THEME_CYCLE: Record<ThemeSetting, ThemeSetting> = { system: 'light', light: 'dark', dark: 'system' };

export function nextTheme(value: unknown): ThemeSetting {
  const t = typeof value === 'string' && value in THEME_CYCLE ? (value as ThemeSetting) : null;
  return t ? THEME_CYCLE[t] : 'system';
}

export function effectiveTheme(setting: unknown, systemPrefersDark: boolean): EffectiveTheme {
  const t = normalizeTheme(setting);
  if (t === 'system') return systemPrefersDark ? 'dark' : 'light';
  return t;
}

export type SignInState = 'boot' | 'login' | 'denied' | 'nickname' | 'dashboard';

export function signInState(booting: boolean, session: McSessionResponse | null): SignInState {
  if (booting) return 'boot';
  if (!session) return 'login';
  if (session.allowed !== true) return 'denied';
  if (session.needsNickname === true) return 'nickname';
  return 'dashboard';
}

/** The trimmed nickname when it passes the rule, else null. */
export function checkNickname(draft: string): string | null {
  const name = draft.trim();
  return NICKNAME_RULE.test(name) ? name : null;
}

/** Appends lines keeping the last `limit`. */
export function appendLog(log: readonly string[], line: string, limit = GAME_LOG_LINES): string[] {
  const next = log.length >= limit ? log.slice(log.length - limit + 1) : log.slice();
  next.push(line);
  return next;
}

/** GB with one decimal and a trailing ".0" dropped: 6144 → "6", 3584 → "3.5". */
export function gbOneDecimal(mb: number): string {
  const text = (mb / 1024).toFixed(1);
  return text.endsWith('.0') ? text.slice(0, -2) : text;
}

/**
 * The memory the "increase RAM" remedy sets. Capped by the machine, and never below the current setting:
 * a button that says "increase" must not lower it.
 */
export function ramRemedyMb(ramMb: number, systemRamMb: number): number {
  const cap = systemRamMb === 0 ? 6144 : Math.max(4096, Math.min(8192, Math.floor((0.65 * systemRamMb) / 1024) * 1024));
  const wanted = Math.min(cap, Math.max(4096, (Math.floor(ramMb / 1024) + 1) * 1024));
  return Math.max(wanted, ramMb);
}

/** The "increase RAM" button's GB figure; it names the value the remedy really sets. */
export function ramRemedyLabelGb(ramMb: number, systemRamMb: number): string {
  const mb = ramRemedyMb(ramMb, systemRamMb);
  const gb = mb / 1024;
  return Number.isInteger(gb) ? String(gb) : gbOneDecimal(mb);
}

/** The remedy button's text; null for "increase_ram" when the setting is already as high as the remedy goes. */
export function remedyLabel(actionKind: string, ramMb: number, systemRamMb: number): string | null {
  if (actionKind === 'increase_ram') {
    if (ramRemedyMb(ramMb, systemRamMb) <= ramMb) return null;
    return `Увеличить ОЗУ до ${ramRemedyLabelGb(ramMb, systemRamMb)} ГБ`;
  }
  if (actionKind === 'disable_shaders') return 'Отключить шейдеры (Баланс)';
  return 'Починить клиент';
}

export function crashTitleFallback(code: number): string {
  return `Игра завершилась с ошибкой (код ${code})`;
}

export function buildCrashReport(code: number, info: CrashReportInfo | null): CrashReport {
  const i = info && typeof info === 'object' ? info : {};
  return {
    code,
    source: text(i.source, 'logs/latest.log'),
    title: text(i.title, crashTitleFallback(code)),
    hint: textOrNull(i.hint),
    culprit: textOrNull(i.culprit),
    actionKind: textOrNull(i.actionKind),
    tail: typeof i.tail === 'string' ? i.tail : '',
  };
}

export interface CrashTextInput {
  report: CrashReport;
  appVersion: string;
  platform: string;
  ramMb: number;
  systemRamMb: number;
  graphicsPreset: string | undefined;
  gameLog: readonly string[];
}

export function crashReportText(x: CrashTextInput): string {
  const r = x.report;
  const lines = [
    `Varnholt Launcher v${x.appVersion}`,
    `Platform: ${x.platform || 'unknown'}`,
    `Exit code: ${r.code}`,
    `RAM: ${x.ramMb} MB` + (x.systemRamMb !== 0 ? ` / ${x.systemRamMb} MB` : ''),
    `Preset: ${x.graphicsPreset || 'balanced'}`,
    `Source: ${r.source}`,
  ];
  if (r.title) lines.push(`Diagnosis: ${r.title}`);
  if (r.culprit) lines.push(`Culprit: ${r.culprit}`);
  if (r.hint) lines.push(`Hint: ${r.hint}`);
  lines.push('---');
  const tail = r.tail !== '' ? r.tail : x.gameLog.slice(-30).join('\n');
  return lines.join('\n') + '\n' + tail;
}

/** The exit code of a "game-exit" payload; a missing or odd payload counts as 0. */
export function exitCode(payload: unknown): number {
  const n = typeof payload === 'number' ? payload : Number(payload ?? 0);
  return Number.isFinite(n) ? n : 0;
}

export function enabledModIds(setting: unknown, mods: readonly OptionalModEntry[]): Set<string> {
  if (Array.isArray(setting)) return new Set(setting.filter((x): x is string => typeof x === 'string'));
  return new Set(mods.filter((m) => m.defaultEnabled === true).map((m) => m.id));
}

export function modsCardSubtitle(mods: readonly OptionalModEntry[], enabled: Set<string>): string {
  if (mods.length === 0) return 'Настройка клиентских модов';
  const names = mods.filter((m) => enabled.has(m.id)).map((m) => m.name);
  if (names.length === 0) return 'Все опциональные моды отключены';
  const head = names.slice(0, 3).join(', ');
  return names.length > 3 ? `${head} и ещё ${names.length - 3}` : head;
}

export function enabledModCount(mods: readonly OptionalModEntry[], enabled: Set<string>): number {
  // Only the entries of the list count: a stale id in the setting names no mod.
  return mods.filter((m) => enabled.has(m.id)).length;
}

/** "macos" when the platform text (else the user-agent text) contains "mac" in any case. */
export function platformKind(platform: string | undefined, userAgent: string | undefined): 'macos' | 'desktop' {
  const text = platform ? platform : userAgent ?? '';
  return /mac/i.test(text) ? 'macos' : 'desktop';
}

/**
 * Whether the engine runs a view transition safely. WebKitGTK (WebKit on a desktop that is not Apple's) crashes
 * inside one when it draws without its DMA-BUF renderer, and the page cannot tell how it draws: it starts none there.
 */
export function viewTransitionsSafe(platform: string | undefined, userAgent: string | undefined): boolean {
  const ua = userAgent ?? '';
  const webkit = /AppleWebKit\//.test(ua) && !/(Chrome|Chromium|Edg)\//.test(ua);
  return !(webkit && platformKind(platform, userAgent) === 'desktop');
}

export function clampPercent(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n)) return 0;
  return Math.max(0, Math.min(100, n));
}
