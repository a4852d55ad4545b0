import type { LauncherSettings } from './types';

declare const __VH_SERVER_WEB_URL__: string;

/** The game server's web address (a build value): the default account-service address. */
export const SERVER_WEB_URL: string =
  typeof __VH_SERVER_WEB_URL__ === 'string' ? __VH_SERVER_WEB_URL__ : 'https://brightmoor.varnholt.example';

/** The game server's host name (a build value). */
export const SERVER_HOST: string = SERVER_WEB_URL.replace(/^https?:\/\//, '');

/** The world map, where the session or a warp names no map of its own. */
export const MAP_URL = `${SERVER_WEB_URL}/map/`;

export const TOAST_MS = 3600;
export const ERROR_TOAST_MS = 5500;
export const WINDOW_REQUEST_DELAY_MS = 50;
export const STATUS_POLL_MS = 15_000;
export const RUNNING_POLL_MS = 2_500;
export const PRESENCE_REFRESH_MS = 30_000;
export const UPDATE_CHECK_MS = 1_800_000;
export const FOCUS_UPDATE_AFTER_MS = 900_000;
export const ACCESS_CHECK_MIN_MS = 380;
export const GAME_LOG_LINES = 150;
export const CRASH_LOG_FALLBACK_LINES = 30;

export const NICKNAME_RULE = /^[a-zA-Z0-9_]{3,16}$/;

export const GRAPHICS_PRESETS = [
  {
    id: 'laptop',
    label: 'Ноутбук',
    description: 'Экономное ОЗУ · 6 чанков · VBO + Fast Render · минимум частиц, без шейдеров',
  },
  {
    id: 'standard',
    label: 'Стандарт',
    description: 'Оптимальное ОЗУ · 10 чанков · VBO + Fast Math · плавная графика',
  },
  {
    id: 'max',
    label: 'Максимум',
    description: 'Повышенное ОЗУ · 14 чанков · VBO · полные анимации и мягкий свет',
  },
] as const;

export function defaultSettings(): LauncherSettings {
  return {
    gameDir: '',
    ramMb: 4096,
    mcAuthUrl: SERVER_WEB_URL,
    theme: 'system',
    autoConnect: false,
    closeOnLaunch: true,
    discordRpc: true,
    notifyPlayerJoin: true,
    graphicsPreset: 'balanced',
    javaOverride: null,
    enabledOptionalMods: null,
  };
}

export const THEME_LABELS = {
  system: 'Тема: системная (нажмите для смены)',
  light: 'Тема: светлая (нажмите для смены)',
  dark: 'Тема: тёмная (нажмите для смены)',
} as const;
