// The play area: launching and stopping the game, the running state, the game's end and the crash card.
import { appendLog, buildCrashReport, crashReportText, exitCode, ramRemedyMb } from '../lib/rules';
import { latestOnly } from '../lib/sequence';
import type { CrashReportInfo, McSessionResponse } from '../lib/types';
import { toText, type Core } from './core';
import type { Notices } from './notices';
import type { Screenshots } from './screenshots';
import type { Session } from './session';
import type { Settings } from './settings';

export function createPlay(
  { invoke, get, set, platformText }: Core,
  { showToast, copyWithNotice, invokeOrShowError }: Notices,
  { saveSettingsPatch, switchVisualPack, applyPreset, runRepair }: Settings,
  { refreshSession }: Session,
  { loadLocalScreenshots }: Screenshots,
) {
  // Values that live with the page and cause no redraw.
  let userStoppedGame = false;
  let exitDuringLaunch = false;
  // The player stopped the game this launch started: the launch's failure is that stop, not a crash.
  let stoppedThisLaunch = false;
  // Answers that started before a newer one was applied are dropped.
  const runningOrder = latestOnly();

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

  async function handlePlay() {
    const s = get();
    if (!s.session || s.launching || s.gameRunning) return;
    userStoppedGame = false;
    exitDuringLaunch = false;
    stoppedThisLaunch = false;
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
      if (!stoppedThisLaunch) showToast(toText(e), 'error');
      set({ launchProgress: null });
    } finally {
      set({ launching: false });
    }
  }

  async function handleStop() {
    if (get().stopping) return;
    userStoppedGame = true;
    stoppedThisLaunch = true;
    set({ stopping: true });
    try {
      await invoke('stop_game');
      set({ gameRunning: false, launchProgress: null });
    } catch (e) {
      stoppedThisLaunch = false;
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
      const ramMb = ramRemedyMb(s.settings.ramMb, s.systemRamMb);
      // Already as high as the remedy goes: the card offers no button for it.
      if (ramMb <= s.settings.ramMb) return;
      if (await saveSettingsPatch({ ramMb })) {
        showToast(`Выделение ОЗУ увеличено до ${Math.floor(ramMb / 1024)} ГБ — можно запускать игру`, 'success');
        set({ crashReport: null });
      }
      return;
    }
    if (kind === 'disable_shaders') {
      try {
        await switchVisualPack('shaderpack', 'off');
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
    await copyWithNotice(text, 'Отчёт о вылете скопирован для поддержки');
  }

  function openCrashReportsDir() {
    return invokeOrShowError('open_crash_reports_dir');
  }

  return {
    pollGameRunning,
    handlePlay,
    handleStop,
    onGameExit,
    dismissCrash,
    applyCrashRemedy,
    copyCrashReport,
    openCrashReportsDir,
  };
}

export type Play = ReturnType<typeof createPlay>;
