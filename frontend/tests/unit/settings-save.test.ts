// What reaches save_settings: never the defaults, never an empty game folder, and never a switch reverted by
// a command that ran while it was flipped.
import { describe, expect, test, vi } from 'vitest';
import { createNotices } from '../../src/app/notices';
import { createSettings } from '../../src/app/settings';
import { defaultSettings } from '../../src/lib/constants';
import { createStore, REDRAW_SOON_MS } from '../../src/lib/store';
import type { LauncherSettings } from '../../src/lib/types';
import { stubCore } from './support';

const STORED: LauncherSettings = { ...defaultSettings(), gameDir: '/home/p/.local/share/VarnholtMinecraft', ramMb: 4096 };

function parts(answers: Record<string, (args: any) => unknown> = {}) {
  const saved: LauncherSettings[] = [];
  const waiting = new Map<string, (v: unknown) => void>();
  const invoke = async <T>(cmd: string, args: any = {}): Promise<T> => {
    if (cmd === 'save_settings') {
      saved.push(args.settings);
      return null as T;
    }
    if (answers[cmd]) return answers[cmd](args) as T;
    return new Promise<T>((resolve) => waiting.set(cmd, resolve as (v: unknown) => void));
  };
  const core = stubCore(invoke, '');
  const settings = createSettings(core, createNotices(core));
  const flush = () => new Promise((r) => setTimeout(r, 0));
  return { core, settings, saved, waiting, flush };
}

describe('saving the settings', () => {
  test('a change made before the real settings were read is kept and saved on top of them, once', async () => {
    const p = parts();
    expect(await p.settings.saveSettingsPatch({ discordRpc: false })).toBe(false);
    p.settings.saveQuietly({ ...p.core.get().settings, theme: 'dark' }, { theme: 'dark' });
    expect(p.saved).toEqual([]);
    p.settings.adoptStoredSettings(STORED);
    await p.flush();
    expect(p.saved).toEqual([{ ...STORED, discordRpc: false, theme: 'dark' }]);
    expect(p.core.get().settings).toEqual({ ...STORED, discordRpc: false, theme: 'dark' });
  });

  test('without early changes the stored settings are taken and nothing is saved', async () => {
    const p = parts();
    p.settings.adoptStoredSettings(STORED);
    await p.flush();
    expect(p.saved).toEqual([]);
  });

  test('a cleared game folder is shown but the last one is what is stored', async () => {
    const p = parts();
    p.settings.adoptStoredSettings(STORED);
    await p.settings.saveSettingsPatch({ gameDir: '' });
    await p.settings.saveSettingsPatch({ discordRpc: false });
    await p.settings.saveSettingsPatch({ gameDir: '/mnt/games/vh' });
    await p.settings.saveSettingsPatch({ gameDir: '   ' });
    expect(p.core.get().settings.gameDir).toBe('   ');
    expect(p.saved.map((s) => [s.gameDir, s.discordRpc])).toEqual([
      [STORED.gameDir, true],
      [STORED.gameDir, false],
      ['/mnt/games/vh', false],
      ['/mnt/games/vh', false],
    ]);
  });

  test('a preset that answers after a switch was flipped keeps the switch and stores it again', async () => {
    const p = parts();
    p.settings.adoptStoredSettings(STORED);
    const running = p.settings.applyPreset('max');
    await p.settings.saveSettingsPatch({ notifyPlayerJoin: false });
    // The back end stored its copy from before the flip, with the preset's own changes.
    p.waiting.get('apply_graphics_preset')!({ ...STORED, graphicsPreset: 'max', ramMb: 6144 });
    await p.flush();
    p.waiting.get('get_visual_packs_state')!(null);
    await running;
    const want = { ...STORED, graphicsPreset: 'max', ramMb: 6144, notifyPlayerJoin: false };
    expect(p.core.get().settings).toEqual(want);
    expect(p.saved.at(-1)).toEqual(want);
    expect(p.core.get().toast?.message).toBe('Пресет «Максимум» применён (ОЗУ: 6 ГБ)');
  });

  test('a pack answer that agrees with the page stores nothing more', async () => {
    const answer = { ...STORED, enabledOptionalMods: ['optifine'] };
    const p = parts({ apply_visual_pack: () => ({ packs: null, settings: answer }) });
    p.settings.adoptStoredSettings(STORED);
    await p.settings.applyVisualPack('shaderpack', 'sildurs-enhanced', "Sildur's Enhanced Default");
    expect(p.core.get().settings).toEqual(answer);
    expect(p.saved).toEqual([]);
    expect(p.core.get().toast?.message).toBe("Шейдеры «Sildur's Enhanced Default» готовы к запуску");
  });
});

describe('redraws of bursts', () => {
  test('changes made "soon" are read at once and drawn once; a plain change draws them with it', () => {
    vi.useFakeTimers();
    try {
      const store = createStore({ n: 0, other: 0 });
      let draws = 0;
      store.subscribe(() => draws++);
      for (let i = 0; i < 1000; i++) store.setSoon((s) => ({ n: s.n + 1 }));
      expect(store.get().n).toBe(1000);
      expect(draws).toBe(0);
      vi.advanceTimersByTime(REDRAW_SOON_MS);
      expect(draws).toBe(1);
      store.setSoon({ n: 1 });
      store.set({ other: 1 });
      expect(draws).toBe(2);
      vi.advanceTimersByTime(REDRAW_SOON_MS * 2);
      expect(draws).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
