// Records the page exchanges with the back end (camel-case keys as the commands send them).

export type ThemeSetting = 'system' | 'light' | 'dark';
export type EffectiveTheme = 'light' | 'dark';
export type PanelId = 'main' | 'mods' | 'screenshots' | 'settings';
export type ToastVariant = 'success' | 'error' | 'info';

export interface LauncherSettings {
  gameDir: string;
  ramMb: number;
  mcAuthUrl: string;
  theme: string;
  autoConnect: boolean;
  closeOnLaunch?: boolean;
  discordRpc?: boolean;
  notifyPlayerJoin?: boolean;
  graphicsPreset?: string;
  javaOverride?: string | null;
  enabledOptionalMods?: string[] | null;
}

export interface LauncherStateAnswer {
  settings: LauncherSettings;
  hasTokens: boolean;
  appVersion?: string;
  systemRamMb?: number;
  recommendedRamMb?: number;
}

/** The game session and account profile; every field may be missing. */
export interface McSessionResponse {
  allowed?: boolean;
  needsNickname?: boolean;
  userId?: string | number | null;
  nickname?: string | null;
  uuid?: string | null;
  serverHost?: string | null;
  serverPort?: number | null;
  serverName?: string | null;
  error?: string | null;
  [key: string]: unknown;
}

export interface ProgressEvent {
  phase: string;
  percent: number;
}

export interface UpdateProgressEvent {
  downloaded?: number;
  total?: number | null;
  percent: number;
}

export interface CrashReportInfo {
  source?: string | null;
  title?: string | null;
  hint?: string | null;
  culprit?: string | null;
  actionKind?: string | null;
  tail?: string | null;
}

export interface CrashReport {
  code: number;
  source: string;
  title: string;
  hint: string | null;
  culprit: string | null;
  actionKind: string | null;
  tail: string;
}

export interface UpdateCheckResult {
  available?: boolean;
  version?: string | null;
  notes?: string | null;
  currentVersion?: string | null;
  [key: string]: unknown;
}

export interface OptionalModEntry {
  id: string;
  name: string;
  version?: string | null;
  category?: string;
  description?: string;
  defaultEnabled?: boolean;
  conflictsWith?: string[];
  [key: string]: unknown;
}

export interface LocalScreenshotItem {
  filename: string;
  [key: string]: unknown;
}

export interface VisualPacksState {
  activeResourcePack: string;
  activeShaderPack: string;
  installedFiles: string[];
  isMacOs: boolean;
}

export interface Toast {
  id: number;
  message: string;
  variant: ToastVariant;
}

export interface FrontEndState {
  booting: boolean;
  activePanel: PanelId;
  systemPrefersDark: boolean;
  settings: LauncherSettings;
  session: McSessionResponse | null;
  serverStatus: unknown;
  optionalMods: OptionalModEntry[];
  optionalModsLoading: boolean;
  authBusy: boolean;
  accessChecking: boolean;
  launching: boolean;
  gameRunning: boolean;
  stopping: boolean;
  launchProgress: ProgressEvent | null;
  nicknameDraft: string;
  gameLog: string[];
  appVersion: string;
  systemRamMb: number;
  recommendedRamMb: number;
  crashReport: CrashReport | null;
  availableUpdate: UpdateCheckResult | null;
  updateChecked: boolean;
  updateChecking: boolean;
  updateInstalling: boolean;
  updateProgress: UpdateProgressEvent | null;
  toast: Toast | null;
  cloudBackupMeta: unknown;
  cloudBusy: 'save' | 'restore' | null;
  repairing: boolean;
  presetApplying: boolean;
  packApplying: string | null;
  visualPacks: VisualPacksState;
  localScreenshots: LocalScreenshotItem[];
  localScreenshotsLoading: boolean;
  galleryItems: unknown[];
  galleryLoading: boolean;
  headerScrolled: Record<PanelId, boolean>;
  playersDrawerOpen: boolean;
  skinBusy: boolean;
  skinImportDraft: string;
  skinImporting: boolean;
}
