// Pure rules of the server card: reading the status record, join announcements, what the tray and the chat-app
// activity are told, and the 24-hour chart's geometry.
import { asRecord, isNum, numOrZero, recordList, text, type Rec } from './record';

export const NOTIFY_TITLE = 'Varnholt Brightmoor #1';
export const DEFAULT_MAX_PLAYERS = 30;

export const TIER_LABELS: Record<string, string> = { player: 'Игрок', premium: 'Premium', admin: 'Admin' };

export const MODPACK_TAGS = [
  '1.7.10',
  'IC2',
  'GraviSuite',
  'Thaumcraft 4',
  'Forbidden Magic',
  'AE2 + Stuff',
  'Botania',
  'Ender IO',
  'Extra Utilities',
] as const;

export function isOnline(status: unknown): boolean {
  return asRecord(status)?.online === true;
}

// The back end takes unsigned integers only: a fractional or negative count would be refused, and the tray or
// the activity would silently stay as it was.
const U32_MAX = 0xffff_ffff;
export function u32OrNull(value: unknown): number | null {
  return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= U32_MAX ? (value as number) : null;
}
export function u64OrNull(value: unknown): number | null {
  return Number.isSafeInteger(value) && (value as number) >= 0 ? (value as number) : null;
}

// ---- players who join ----

/** The sample's names in sample order (texts only, empty ones dropped); null when there is no sample to read. */
export function sampleNames(status: unknown): string[] | null {
  const st = asRecord(status);
  if (!st || st.online !== true || !Array.isArray(st.playerSample)) return null;
  return recordList(st.playerSample)
    .map((p) => p.name)
    .filter((n): n is string => typeof n === 'string' && n !== '');
}

export function lowerSet(names: readonly string[]): Set<string> {
  return new Set(names.map((n) => n.toLowerCase()));
}

/** Names that were not there before, the player's own name never among them. */
export function newcomers(names: readonly string[], previous: ReadonlySet<string>, ownNickname: string | null): string[] {
  const own = ownNickname ? ownNickname.toLowerCase() : null;
  const seen = new Set<string>();
  const out: string[] = [];
  for (const name of names) {
    const key = name.toLowerCase();
    if (key === own || previous.has(key) || seen.has(key)) continue;
    seen.add(key);
    out.push(name);
  }
  return out;
}

export function joinBody(joined: readonly string[], status: unknown, sampleCount: number): string {
  const st = asRecord(status) ?? {};
  const online = isNum(st.playersOnline) ? st.playersOnline : sampleCount;
  const max = isNum(st.playersMax) ? st.playersMax : DEFAULT_MAX_PLAYERS;
  if (joined.length === 1) return `На сервер зашёл ${joined[0]} (${online}/${max})`;
  return `На сервер зашли ${joined.slice(0, 3).join(', ')} (${online}/${max})`;
}

// ---- tray and activity ----

export interface TrayArgs {
  online: number | null;
  maxPlayers: number | null;
  latencyMs: number | null;
  serverOnline: boolean;
  gameRunning: boolean;
}

export function trayArgs(status: unknown, gameRunning: boolean): TrayArgs {
  const st = asRecord(status) ?? {};
  return {
    online: u32OrNull(st.playersOnline),
    maxPlayers: u32OrNull(st.playersMax),
    latencyMs: u64OrNull(st.latencyMs),
    serverOnline: st.online === true,
    gameRunning,
  };
}

export interface PresenceArgs {
  active: boolean;
  nickname: string | null;
  playersOnline: number | null;
  playersMax: number | null;
}

export function presenceArgs(gameRunning: boolean, discordRpc: unknown, nickname: unknown, status: unknown): PresenceArgs {
  const st = asRecord(status) ?? {};
  return {
    active: gameRunning && discordRpc !== false,
    nickname: typeof nickname === 'string' ? nickname : null,
    playersOnline: u32OrNull(st.playersOnline),
    playersMax: u32OrNull(st.playersMax),
  };
}

// ---- the card's head ----

/** The address under the title: the host, and the port only when it is not the game's default. */
export function serverAddress(session: Rec | null, fallbackHost: string): string {
  const host = text(session?.serverHost, fallbackHost);
  const port = session?.serverPort;
  return port != null && port !== '' && port !== 25565 ? `${host}:${String(port)}` : host;
}

export function serverTitle(status: unknown, session: Rec | null): string {
  return text(asRecord(status)?.serverName, text(session?.serverName, NOTIFY_TITLE));
}

// ---- the 24-hour chart ----

export interface ChartPoint {
  ts: unknown;
  players: number;
  tps: unknown;
}

export const CHART_W = 280;
export const CHART_H = 40;

function point(entry: Rec, ts: unknown = entry.ts): ChartPoint {
  return { ts, players: numOrZero(entry.players), tps: entry.tps };
}

export function chartPoints(history: unknown, tps: unknown, players: unknown, now: number): ChartPoint[] {
  const list = Array.isArray(history) ? history.map((e) => asRecord(e) ?? {}) : [];
  if (list.length >= 2) return list.map((e) => point(e));
  if (list.length === 1) {
    const [only] = list;
    const ts = isNum(only.ts) ? only.ts - 300_000 : NaN;
    return [point(only, ts), point(only)];
  }
  const flat = { players: numOrZero(players), tps: isNum(tps) ? tps : 20 };
  return [
    { ts: now - 30 * 60_000, ...flat },
    { ts: now, ...flat },
  ];
}

export function chartPeak(points: readonly ChartPoint[]): number {
  return points.reduce((m, p) => Math.max(m, p.players), 0);
}

export function chartCoords(points: readonly ChartPoint[]): Array<{ x: number; y: number }> {
  const top = Math.max(4, chartPeak(points) + 1);
  const n = points.length;
  return points.map((p, i) => {
    const v = Math.min(1, Math.max(0, p.players / top));
    return { x: 2 + (i / (n - 1)) * 276, y: CHART_H - 5 - v * 30 };
  });
}

const f1 = (n: number) => n.toFixed(1);

export function chartLinePath(coords: ReadonlyArray<{ x: number; y: number }>): string {
  return coords.map((c, i) => `${i === 0 ? 'M' : 'L'}${f1(c.x)} ${f1(c.y)}`).join(' ');
}

export function chartAreaPath(coords: ReadonlyArray<{ x: number; y: number }>): string {
  const first = coords[0];
  const last = coords[coords.length - 1];
  return `${chartLinePath(coords)} L${f1(last.x)} ${CHART_H} L${f1(first.x)} ${CHART_H} Z`;
}

/** The point under the pointer, from its position as a fraction of the chart's width. */
export function hoverIndex(fraction: number, n: number): number {
  const f = Math.min(1, Math.max(0, fraction));
  return Math.round(f * (n - 1));
}

export function tpsClass(tps: number): 'good' | 'warn' | 'bad' {
  if (tps >= 18.5) return 'good';
  if (tps >= 15) return 'warn';
  return 'bad';
}

// ---- the drawer ----

export function leaderStats(entry: Rec): string {
  const n = numOrZero;
  const activity = text(entry.favoriteActivity, 'Игрок');
  return `${text(entry.name)} (${activity}): ${n(entry.blocksMined)} блоков · ${n(entry.distanceKm)} км · ${n(entry.mobKills)} мобов · ${n(entry.deaths)} смертей`;
}

/** The label of a known tier, else null (a tier named like an object member is not one). */
export function knownTierLabel(tier: string): string | null {
  return Object.prototype.hasOwnProperty.call(TIER_LABELS, tier) ? TIER_LABELS[tier] : null;
}

/** The drawer's tier tag: the label of a known tier, else the tier itself. */
export function tierLabel(tier: string): string {
  return knownTierLabel(tier) ?? tier;
}
