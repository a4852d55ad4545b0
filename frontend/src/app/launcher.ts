// The page's logic, put together from its parts. Each part owns one concern and its own page-lifetime values;
// a new panel or card adds its part here and lists the operations its views call.
import { invoke as bridgeInvoke, listen as bridgeListen } from '../bridge';
import { createCloud } from './cloud';
import { createCore, writeClipboardText, type Deps } from './core';
import { createMods } from './mods';
import { createNavigation } from './navigation';
import { createNotices } from './notices';
import { createPlay } from './play';
import { createPresence } from './presence';
import { createProfile } from './profile';
import { createScreenshots } from './screenshots';
import { createServerWatch } from './server';
import { createSession } from './session';
import { createSettings } from './settings';
import { createStartup } from './startup';
import { createTheme, systemSchemeQuery } from './theme';
import { createUpdate } from './update';

export function createLauncher(deps: Partial<Deps> = {}) {
  const darkQuery = systemSchemeQuery();
  const core = createCore(
    {
      invoke: deps.invoke ?? bridgeInvoke,
      listen: deps.listen ?? bridgeListen,
      writeClipboard: deps.writeClipboard ?? writeClipboardText,
      platformText: deps.platformText ?? (() => navigator.platform ?? ''),
    },
    darkQuery?.matches ?? false,
  );
  const notices = createNotices(core);
  const settings = createSettings(core, notices);
  const theme = createTheme(core, settings, darkQuery);
  const session = createSession(core, notices);
  const screenshots = createScreenshots(core, notices);
  const cloud = createCloud(core, notices);
  const mods = createMods(core, notices, settings);
  const navigation = createNavigation(core, settings);
  const play = createPlay(core, notices, settings, session, screenshots);
  const update = createUpdate(core, notices);
  const presence = createPresence(core);
  const server = createServerWatch(core, notices, presence);
  const profile = createProfile(core, notices);
  const startup = createStartup(core, { notices, settings, theme, session, play, update, server, mods, screenshots, navigation });

  return {
    store: core.store,
    start: () => {
      presence.start();
      return startup.start();
    },
    stop: () => {
      presence.stop();
      startup.stop();
    },
    showToast: notices.showToast,
    dismissToast: notices.dismissToast,
    saveSettingsPatch: settings.saveSettingsPatch,
    changeTheme: theme.changeTheme,
    cycleTheme: theme.cycleTheme,
    refreshSession: session.refreshSession,
    pollGameRunning: play.pollGameRunning,
    pollServerStatus: server.pollServerStatus,
    loadOptionalMods: mods.loadOptionalMods,
    loadLocalScreenshots: screenshots.loadLocalScreenshots,
    loadGallery: screenshots.loadGallery,
    loadVisualPacks: settings.loadVisualPacks,
    showPanel: navigation.showPanel,
    setHeaderScrolled: navigation.setHeaderScrolled,
    applyPreset: settings.applyPreset,
    runRepair: settings.runRepair,
    signIn: session.signIn,
    signOut: session.signOut,
    checkAccess: session.checkAccess,
    copyUserId: session.copyUserId,
    setNicknameDraft: session.setNicknameDraft,
    submitNickname: session.submitNickname,
    handlePlay: play.handlePlay,
    handleStop: play.handleStop,
    dismissCrash: play.dismissCrash,
    applyCrashRemedy: play.applyCrashRemedy,
    copyCrashReport: play.copyCrashReport,
    openCrashReportsDir: play.openCrashReportsDir,
    checkForUpdate: update.checkForUpdate,
    startUpdateInstall: update.startUpdateInstall,
    startWindowDrag: navigation.startWindowDrag,
    toggleMaximize: navigation.toggleMaximize,
    resetOptionalMods: mods.resetOptionalMods,
    toggleOptionalMod: mods.toggleOptionalMod,
    applyVisualPack: settings.applyVisualPack,
    openGameDir: settings.openGameDir,
    openLatestLog: settings.openLatestLog,
    saveCloudBackup: cloud.saveCloudBackup,
    restoreCloudBackup: cloud.restoreCloudBackup,
    openScreenshotsDir: screenshots.openScreenshotsDir,
    togglePlayersDrawer: server.togglePlayersDrawer,
    copyWarpCommand: server.copyWarpCommand,
    openWarpMap: server.openWarpMap,
    showLeaderStats: server.showLeaderStats,
    uploadSkinFile: profile.uploadSkinFile,
    switchSkinModel: profile.switchSkinModel,
    resetSkin: profile.resetSkin,
    setSkinImportDraft: profile.setSkinImportDraft,
    importSkinByNickname: profile.importSkinByNickname,
    openPlayerCabinet: profile.openPlayerCabinet,
    openWorldMap: profile.openWorldMap,
    readLocalScreenshot: screenshots.readLocalScreenshot,
    uploadLocalShot: screenshots.uploadLocalShot,
    copyGalleryLink: screenshots.copyGalleryLink,
    openGalleryImage: screenshots.openGalleryImage,
    deleteGalleryShot: screenshots.deleteGalleryShot,
  };
}

export type Launcher = ReturnType<typeof createLauncher>;
