// The page's state, its start-up, events, timers and the operations every panel shares.
import { invoke as bridgeInvoke, listen as bridgeListen } from '../bridge';
import {
  ACCESS_CHECK_MIN_MS,
  ERROR_TOAST_MS,
  FOCUS_UPDATE_AFTER_MS,
  RUNNING_POLL_MS,
  STATUS_POLL_MS,
  TOAST_MS,
  UPDATE_CHECK_MS,
  WINDOW_REQUEST_DELAY_MS,
  defaultSettings,
} from '../lib/constants';
import {
  appendLog,
  buildCrashReport,
  checkNickname,
  clampPercent,
  crashReportText,
  effectiveTheme,
  exitCode,
  gbOneDecimal,
  nextTheme,
  normalizeTheme,
  presetLabel,
  ramRemedyMb,
} from '../lib/rules';
import { latestOnly } from '../lib/sequence';
import { createStore, type Store } from '../lib/store';
import type {
  CrashReportInfo,
  EffectiveTheme,
  FrontEndState,
  LauncherSettings,
  LauncherStateAnswer,
  McSessionResponse,
  PanelId,
  ProgressEvent,
  ToastVariant,
  UpdateCheckResult,
  UpdateProgressEvent,
  VisualPacksState,
} from '../lib/types';

export function initialState(systemPrefersDark: boolean): FrontEndState {
  return {
    booting: true,
    activePanel: 'main',
    systemPrefersDark,
    settings: defaultSettings(),
    session: null,
    serverStatus: null,
    optionalMods: [],
    optionalModsLoading: false,
    authBusy: false,
    accessChecking: false,
    launching: false,
    gameRunning: false,
    stopping: false,
    launchProgress: null,
    nicknameDraft: '',
    gameLog: [],
    appVersion: '1.0.0',
    systemRamMb: 0,
    recommendedRamMb: 4096,
    crashReport: null,
    availableUpdate: null,
    updateChecked: false,
    updateChecking: false,
    updateInstalling: false,
    updateProgress: null,
    toast: null,
    cloudBackupMeta: null,
    cloudBusy: null,
    repairing: false,
    presetApplying: false,
    packApplying: null,
    visualPacks: { activeResourcePack: 'vanilla', activeShaderPack: 'off', installedFiles: [], isMacOs: false },
    localScreenshots: [],
    localScreenshotsLoading: false,
    galleryItems: [],
    galleryLoading: false,
    headerScrolled: { main: false, mods: false, screenshots: false, settings: false },
  };
}

const toText = (e: unknown): string => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export interface Deps {
  invoke: <T = unknown>(cmd: string, args?: object) => Promise<T>;
  listen: <T = unknown>(event: string, cb: (payload: T) => void) => () => void;
  writeClipboard: (text: string) => Promise<void>;
  platformText: () => string;
}

/** Writes to the clipboard and says whether it really happened. */
export async function writeClipboardText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // fall through to the selection copy, which a click still allows in both web views
    }
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.className = 'vh-offscreen';
  document.body.appendChild(area);
  area.select();
  let ok = false;
  try {
    ok = document.execCommand('copy');
  } finally {
    area.remove();
  }
  if (!ok) throw new Error('clipboard refused');
}

export function createLauncher(deps: Partial<Deps> = {}) {
  const invoke = deps.invoke ?? bridgeInvoke;
  const listen = deps.listen ?? bridgeListen;
  const writeClipboard = deps.writeClipboard ?? writeClipboardText;
  const platformText = deps.platformText ?? (() => navigator.platform ?? '');

  const darkQuery = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
  const store: Store<FrontEndState> = createStore(initialState(darkQuery?.matches ?? false));
  const get = store.get;
  const set = store.set;

  // Values that live with the page and cause no redraw.
  let userStoppedGame = false;
  let exitDuringLaunch = false;
  let updateCheckInFlight = false;
  let lastUpdateCheckAt = 0;
  let lastAnnouncedVersion: string | null = null;
  // Nothing is saved until the real settings have been read: the defaults must never replace them.
  let settingsLoaded = false;
  let toastTimer: ReturnType<typeof setTimeout> | null = null;
  let lastToastId = 0;
  // Answers that started before a newer one was applied are dropped.
  const statusOrder = latestOnly();
  const runningOrder = latestOnly();
  // A sign-out makes any session answer still on its way stale.
  let sessionEpoch = 0;
  let appliedTheme: EffectiveTheme | null = null;
  let disposed = false;
  const cleanups: Array<() => void> = [];

  // ---- notices ----
  function showToast(message: string, variant: ToastVariant = 'info') {
    if (toastTimer) clearTimeout(toastTimer);
    const id = Math.max(Date.now(), lastToastId + 1);
    lastToastId = id;
    set({ toast: { id, message, variant } });
    toastTimer = setTimeout(
      () => {
        if (get().toast?.id === id) set({ toast: null });
      },
      variant === 'error' ? ERROR_TOAST_MS : TOAST_MS,
    );
  }

  function dismissToast() {
    if (toastTimer) clearTimeout(toastTimer);
    toastTimer = null;
    set({ toast: null });
  }

  // ---- theme ----
  function applyTheme(theme: EffectiveTheme) {
    appliedTheme = theme;
    const root = document.documentElement;
    root.classList.toggle('theme-dark', theme === 'dark');
    root.classList.toggle('theme-light', theme !== 'dark');
    document.body.style.backgroundColor = theme === 'dark' ? '#090909' : '#f8fbff';
  }

  function currentEffectiveTheme(s = get()): EffectiveTheme {
    return effectiveTheme(s.settings.theme, s.systemPrefersDark);
  }

  store.subscribe(() => {
    const t = currentEffectiveTheme();
    if (t !== appliedTheme) applyTheme(t);
  });

  function changeTheme(theme: string) {
    const next: LauncherSettings = { ...get().settings, theme: normalizeTheme(theme) };
    const commit = () => {
      set({ settings: next });
      applyTheme(currentEffectiveTheme());
    };
    const reduced = typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
    const doc = document as Document & { startViewTransition?: (cb: () => void) => unknown };
    if (!reduced && typeof doc.startViewTransition === 'function') doc.startViewTransition(commit);
    else commit();
    if (settingsLoaded) invoke('save_settings', { settings: next }).catch(() => {});
  }

  function cycleTheme() {
    // An unknown stored value acts as "system", so the button moves on to "light".
    changeTheme(nextTheme(normalizeTheme(get().settings.theme)));
  }

  // ---- settings ----
  /** Shows the patched settings at once and saves the whole record; true when it was saved. */
  async function saveSettingsPatch(patch: Partial<LauncherSettings>): Promise<boolean> {
    const next: LauncherSettings = { ...get().settings, ...patch };
    set({ settings: next });
    if (!settingsLoaded) return false;
    try {
      await invoke('save_settings', { settings: next });
      return true;
    } catch (e) {
      showToast(toText(e), 'error');
      return false;
    }
  }

  // ---- loaders ----
  async function refreshSession() {
    const epoch = sessionEpoch;
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      if (epoch !== sessionEpoch) return;
      set({ session });
      if (session && session.allowed === true) {
        invoke('get_cloud_backup_meta').then(
          (meta) => {
            if (epoch === sessionEpoch) set({ cloudBackupMeta: meta });
          },
          () => {},
        );
      }
    } catch {
      if (epoch === sessionEpoch) set({ session: null });
    }
  }

  async function pollGameRunning() {
    const ticket = runningOrder.begin();
    try {
      const answer = await invoke<{ running?: unknown }>('is_game_running');
      if (!runningOrder.accept(ticket)) return;
      set({ gameRunning: Boolean(answer?.running) });
    } catch {
      // keeps the old value
    }
  }

  async function pollServerStatus() {
    const ticket = statusOrder.begin();
    let status: unknown = null;
    try {
      status = await invoke('get_server_status');
    } catch {
      status = null;
    }
    // A slow answer that began before the one on screen would show stale counts.
    if (!statusOrder.accept(ticket)) return;
    set({ serverStatus: status });
  }

  async function loadOptionalMods() {
    set({ optionalModsLoading: true });
    try {
      const list = await invoke('get_optional_mods');
      if (Array.isArray(list)) set({ optionalMods: list });
    } catch {
      // keeps the old list
    } finally {
      set({ optionalModsLoading: false });
    }
  }

  async function loadLocalScreenshots() {
    set({ localScreenshotsLoading: true });
    try {
      const list = await invoke('list_local_screenshots');
      if (Array.isArray(list)) set({ localScreenshots: list });
    } catch {
      // keeps the old list
    } finally {
      set({ localScreenshotsLoading: false });
    }
  }

  async function loadGallery() {
    set({ galleryLoading: true });
    try {
      const answer = await invoke<{ items?: unknown }>('get_gallery');
      if (answer && Array.isArray(answer.items)) set({ galleryItems: answer.items });
    } catch {
      // keeps the old list
    } finally {
      set({ galleryLoading: false });
    }
  }

  async function loadVisualPacks() {
    try {
      const packs = await invoke<VisualPacksState | null>('get_visual_packs_state');
      if (packs != null) set({ visualPacks: packs });
    } catch {
      // keeps the old value
    }
  }

  // ---- navigation ----
  function showPanel(panel: PanelId) {
    set({ activePanel: panel });
    if (panel === 'settings') void loadVisualPacks();
  }

  function setHeaderScrolled(panel: PanelId, scrolled: boolean) {
    const cur = get().headerScrolled;
    if (cur[panel] !== scrolled) set({ headerScrolled: { ...cur, [panel]: scrolled } });
  }

  // ---- presets and repair ----
  async function applyPreset(id: string) {
    if (get().presetApplying) return;
    set({ presetApplying: true });
    try {
      const before = get().settings.ramMb;
      const answer = await invoke<LauncherSettings>('apply_graphics_preset', { preset: id });
      if (answer && typeof answer === 'object') set({ settings: answer });
      await loadVisualPacks();
      const ram = answer && typeof answer.ramMb === 'number' ? answer.ramMb : before;
      showToast(`Пресет «${presetLabel(id)}» применён (ОЗУ: ${gbOneDecimal(ram)} ГБ)`, 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ presetApplying: false });
    }
  }

  async function runRepair() {
    const s = get();
    if (s.repairing || s.gameRunning || s.launching) return;
    set({ repairing: true });
    showToast('Проверка целостности файлов клиента...', 'info');
    try {
      const r = await invoke<{ checked?: number; repaired?: number; removed?: number }>('repair_client');
      const checked = Number(r?.checked ?? 0);
      const repaired = Number(r?.repaired ?? 0);
      const removed = Number(r?.removed ?? 0);
      if (repaired + removed > 0) {
        showToast(
          `Клиент восстановлен: проверено ${checked}, обновлено ${repaired}` + (removed !== 0 ? `, очищено ${removed}` : ''),
          'success',
        );
      } else {
        showToast(`Все файлы клиента (${checked}) в порядке`, 'success');
      }
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ repairing: false });
    }
  }

  // ---- sign-in states ----
  async function signIn() {
    if (get().authBusy) return;
    set({ authBusy: true });
    showToast('Подтвердите вход в открывшемся браузере', 'info');
    try {
      const session = await invoke<McSessionResponse>('login_varnholt');
      sessionEpoch++;
      set({ session });
      dismissToast();
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ authBusy: false });
    }
  }

  async function signOut() {
    await invoke('logout_varnholt').catch(() => {});
    sessionEpoch++;
    set({ session: null, cloudBackupMeta: null, activePanel: 'main' });
    dismissToast();
  }

  async function checkAccess() {
    if (get().accessChecking) return;
    set({ accessChecking: true });
    const started = Date.now();
    const epoch = sessionEpoch;
    const waitOut = async () => {
      const left = ACCESS_CHECK_MIN_MS - (Date.now() - started);
      if (left > 0) await sleep(left);
    };
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      await waitOut();
      if (epoch !== sessionEpoch) return;
      set({ session });
      if (session && session.allowed === true) showToast('Доступ открыт! Добро пожаловать.', 'success');
      else showToast('Доступ пока ещё не открыт. Попробуйте позже.', 'info');
    } catch (e) {
      await waitOut();
      showToast(toText(e), 'error');
    } finally {
      set({ accessChecking: false });
    }
  }

  async function copyUserId() {
    const id = get().session?.userId;
    const text = id == null ? '' : String(id);
    try {
      await writeClipboard(text);
      showToast('ID скопирован в буфер обмена', 'success');
    } catch {
      showToast('Не удалось скопировать в буфер обмена', 'error');
    }
  }

  function setNicknameDraft(value: string) {
    set({ nicknameDraft: value });
  }

  async function submitNickname() {
    if (get().authBusy) return;
    const nickname = checkNickname(get().nicknameDraft);
    if (nickname === null) {
      showToast('Ник должен быть от 3 до 16 символов: латиница, цифры и _', 'error');
      return;
    }
    set({ authBusy: true });
    try {
      const session = await invoke<McSessionResponse>('set_mc_nickname', { nickname });
      set({ session, nicknameDraft: '' });
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ authBusy: false });
    }
  }

  // ---- play area ----
  async function handlePlay() {
    const s = get();
    if (!s.session || s.launching || s.gameRunning) return;
    userStoppedGame = false;
    exitDuringLaunch = false;
    set({
      crashReport: null,
      launching: true,
      gameLog: [],
      launchProgress: { phase: 'Обновление сессии...', percent: 2 },
    });
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      set({ session });
      await invoke('launch_game', { session });
      // A game that already ended while the launch answered must not be shown as running.
      if (!exitDuringLaunch) set({ gameRunning: true });
    } catch (e) {
      showToast(toText(e), 'error');
      set({ launchProgress: null });
    } finally {
      set({ launching: false });
    }
  }

  async function handleStop() {
    if (get().stopping) return;
    userStoppedGame = true;
    set({ stopping: true });
    try {
      await invoke('stop_game');
      set({ gameRunning: false, launchProgress: null });
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ stopping: false });
    }
  }

  async function onGameExit(payload: unknown) {
    const code = exitCode(payload);
    const stopped = userStoppedGame;
    userStoppedGame = false;
    if (get().launching) exitDuringLaunch = true;
    set((s) => ({
      gameRunning: false,
      launching: false,
      launchProgress: null,
      gameLog: appendLog(s.gameLog, `[launcher] Процесс игры завершён (код ${code})`),
    }));
    void refreshSession();
    void loadLocalScreenshots();
    if (code !== 0 && !stopped) {
      let info: CrashReportInfo | null = null;
      try {
        info = await invoke<CrashReportInfo>('get_crash_tail');
      } catch {
        info = null;
      }
      set({ crashReport: buildCrashReport(code, info) });
    }
  }

  function dismissCrash() {
    set({ crashReport: null });
  }

  async function applyCrashRemedy() {
    const s = get();
    const kind = s.crashReport?.actionKind;
    if (!kind) return;
    if (kind === 'increase_ram') {
      const current = s.settings.ramMb;
      const ramMb = ramRemedyMb(current, s.systemRamMb);
      if (ramMb > current) {
        if (await saveSettingsPatch({ ramMb })) {
          showToast(`Выделение ОЗУ увеличено до ${Math.floor(ramMb / 1024)} ГБ — можно запускать игру`, 'success');
          set({ crashReport: null });
        }
      } else {
        // Already at what this machine allows: say what is set rather than claim an increase.
        showToast(`Выделено ОЗУ: ${current} МБ (${gbOneDecimal(current)} ГБ)`, 'info');
        set({ crashReport: null });
      }
      return;
    }
    if (kind === 'disable_shaders') {
      try {
        const r = await invoke<{ packs?: VisualPacksState; settings?: LauncherSettings }>('apply_visual_pack', {
          kind: 'shaderpack',
          packId: 'off',
        });
        if (r?.packs) set({ visualPacks: r.packs });
        if (r?.settings) set({ settings: r.settings });
      } catch {
        // the preset below still runs and reports
      }
      await applyPreset('standard');
      set({ crashReport: null });
      return;
    }
    // "repair_client", and any kind the button labels "Починить клиент"
    set({ crashReport: null });
    await runRepair();
  }

  async function copyCrashReport() {
    const s = get();
    if (!s.crashReport) return;
    const text = crashReportText({
      report: s.crashReport,
      appVersion: s.appVersion,
      platform: platformText(),
      ramMb: s.settings.ramMb,
      systemRamMb: s.systemRamMb,
      graphicsPreset: s.settings.graphicsPreset,
      gameLog: s.gameLog,
    });
    try {
      await writeClipboard(text);
      showToast('Отчёт о вылете скопирован для поддержки', 'success');
    } catch {
      showToast('Не удалось скопировать в буфер обмена', 'error');
    }
  }

  async function openCrashReportsDir() {
    try {
      await invoke('open_crash_reports_dir');
    } catch (e) {
      showToast(toText(e), 'error');
    }
  }

  // ---- update ----
  async function checkForUpdate(silent: boolean) {
    if (updateCheckInFlight) return;
    updateCheckInFlight = true;
    if (!silent) set({ updateChecking: true });
    try {
      const r = await invoke<UpdateCheckResult>('check_update');
      lastUpdateCheckAt = Date.now();
      set({ updateChecked: true });
      if (r && r.available === true) {
        set({ availableUpdate: r });
        const version = String(r.version ?? '');
        if (!silent || version !== lastAnnouncedVersion) {
          lastAnnouncedVersion = version;
          showToast(`Доступно обновление v${version}`, 'info');
        }
      } else {
        set({ availableUpdate: null });
        if (!silent) {
          const current = r && typeof r.currentVersion === 'string' && r.currentVersion ? r.currentVersion : get().appVersion;
          showToast(`Установлена актуальная версия v${current}`, 'success');
        }
      }
    } catch (e) {
      if (!silent) showToast(`Не удалось проверить обновления: ${toText(e)}`, 'error');
    } finally {
      updateCheckInFlight = false;
      if (!silent) set({ updateChecking: false });
    }
  }

  async function startUpdateInstall() {
    if (get().updateInstalling) return;
    set({ updateInstalling: true, updateProgress: { percent: 0 } });
    try {
      await invoke('install_update');
    } catch (e) {
      set({ updateInstalling: false, updateProgress: null });
      showToast(toText(e), 'error');
    }
  }

  // ---- drag strip (macOS) ----
  function startWindowDrag() {
    invoke('plugin:window|start_dragging').catch(() => {});
  }
  function toggleMaximize() {
    invoke('plugin:window|internal_toggle_maximize').catch(() => {});
  }

  // ---- start-up ----
  function onFocus() {
    void pollGameRunning();
    void loadLocalScreenshots();
    if (Date.now() - lastUpdateCheckAt >= FOCUS_UPDATE_AFTER_MS) void checkForUpdate(true);
  }

  function startTimers() {
    const ids = [
      setInterval(() => void pollServerStatus(), STATUS_POLL_MS),
      setInterval(() => void pollGameRunning(), RUNNING_POLL_MS),
      setInterval(() => void checkForUpdate(true), UPDATE_CHECK_MS),
    ];
    window.addEventListener('focus', onFocus);
    cleanups.push(() => {
      ids.forEach((id) => clearInterval(id));
      window.removeEventListener('focus', onFocus);
    });
    if (darkQuery) {
      const onScheme = (e: MediaQueryListEvent) => set({ systemPrefersDark: e.matches });
      darkQuery.addEventListener('change', onScheme);
      cleanups.push(() => darkQuery.removeEventListener('change', onScheme));
    }
  }

  async function subscribe() {
    const table: Array<[string, (p: unknown) => void]> = [
      [
        'launch-progress',
        (p) => {
          const e = p as ProgressEvent | null;
          if (e && typeof e === 'object') set({ launchProgress: { phase: String(e.phase ?? ''), percent: clampPercent(e.percent) } });
        },
      ],
      ['game-log', (p) => set((s) => ({ gameLog: appendLog(s.gameLog, typeof p === 'string' ? p : JSON.stringify(p)) }))],
      ['game-exit', (p) => void onGameExit(p)],
      [
        'update-progress',
        (p) => {
          const e = p as UpdateProgressEvent | null;
          if (e && typeof e === 'object') set({ updateProgress: { ...e, percent: clampPercent(e.percent) } });
        },
      ],
      [
        'tray-launch',
        () => {
          showPanel('main');
          void handlePlay();
        },
      ],
    ];
    for (const [name, cb] of table) {
      if (disposed) return;
      const off = await Promise.resolve(listen(name, cb));
      if (disposed) {
        off();
        return;
      }
      cleanups.push(off);
    }
  }

  async function start() {
    applyTheme(currentEffectiveTheme());
    startTimers();
    let ok = false;
    try {
      const st = await invoke<LauncherStateAnswer>('get_launcher_state');
      const patch: Partial<FrontEndState> = {};
      if (st && st.settings && typeof st.settings === 'object') patch.settings = st.settings;
      if (typeof st?.appVersion === 'string' && st.appVersion !== '') patch.appVersion = st.appVersion;
      if (typeof st?.systemRamMb === 'number' && st.systemRamMb !== 0) patch.systemRamMb = st.systemRamMb;
      if (typeof st?.recommendedRamMb === 'number' && st.recommendedRamMb !== 0) patch.recommendedRamMb = st.recommendedRamMb;
      set(patch);
      settingsLoaded = patch.settings !== undefined;
      applyTheme(currentEffectiveTheme());
      ok = true;
      if (st?.hasTokens === true) await refreshSession();
    } catch (e) {
      showToast(toText(e), 'error');
    }
    if (ok) {
      void pollServerStatus();
      void pollGameRunning();
      void loadOptionalMods();
      void loadLocalScreenshots();
      void checkForUpdate(true);
    }
    set({ booting: false });
    const windowTimer = setTimeout(() => {
      invoke('show_main_window').catch(() => {});
    }, WINDOW_REQUEST_DELAY_MS);
    cleanups.push(() => clearTimeout(windowTimer));
    await subscribe();
  }

  function stop() {
    disposed = true;
    if (toastTimer) clearTimeout(toastTimer);
    cleanups.splice(0).forEach((fn) => fn());
  }

  async function resetOptionalMods() {
    if (await saveSettingsPatch({ enabledOptionalMods: null })) {
      showToast('Восстановлен рекомендуемый набор опциональных модов.', 'success');
    }
  }

  async function openScreenshotsDir() {
    await invoke('open_screenshots_dir').catch(() => {});
  }

  return {
    store,
    start,
    stop,
    showToast,
    dismissToast,
    saveSettingsPatch,
    changeTheme,
    cycleTheme,
    refreshSession,
    pollGameRunning,
    pollServerStatus,
    loadOptionalMods,
    loadLocalScreenshots,
    loadGallery,
    loadVisualPacks,
    showPanel,
    setHeaderScrolled,
    applyPreset,
    runRepair,
    signIn,
    signOut,
    checkAccess,
    copyUserId,
    setNicknameDraft,
    submitNickname,
    handlePlay,
    handleStop,
    dismissCrash,
    applyCrashRemedy,
    copyCrashReport,
    openCrashReportsDir,
    checkForUpdate,
    startUpdateInstall,
    startWindowDrag,
    toggleMaximize,
    resetOptionalMods,
    openScreenshotsDir,
  };
}

export type Launcher = ReturnType<typeof createLauncher>;
