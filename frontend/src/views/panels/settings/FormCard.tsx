// The settings' form card: memory, graphics preset, packs, game folder, account service and theme.
import type { JSX } from 'preact';
import { useAppState, useLauncher } from '../../../app/context';
import { GRAPHICS_PRESETS } from '../../../lib/constants';
import { RAM_SLIDER, ramAdvice, ramLabel, ramWarnings } from '../../../lib/memory';
import { THEME_OPTIONS } from '../../../lib/packs';
import { normalizePreset, normalizeTheme } from '../../../lib/rules';
import type { ThemeSetting } from '../../../lib/types';
import { Button, Card, TextInput } from '../../../kit/controls';
import { FormRow, Segmented, Slider } from '../../../kit/forms';
import { IconComputer, IconFolder, IconMoon, IconSun } from '../../../kit/icons';
import { PacksRow } from './PacksRow';

const THEME_ICONS: Record<ThemeSetting, JSX.Element> = {
  system: <IconComputer size={16} />,
  light: <IconSun size={16} />,
  dark: <IconMoon size={16} />,
};

export function FormCard() {
  return (
    <Card variant="form" class="vh-settings-form">
      <MemoryRow />
      <PresetRow />
      <PacksRow />
      <GameDirRow />
      <AuthUrlRow />
      <ThemeRow />
    </Card>
  );
}

function MemoryRow() {
  const s = useAppState();
  const l = useLauncher();
  const ram = s.settings.ramMb;
  const warnings = ramWarnings(ram, s.systemRamMb);
  return (
    <FormRow
      class="vh-memory"
      label={ramLabel(ram)}
      note={
        <>
          <div class="vh-memory__advice">
            <span>{ramAdvice(s.systemRamMb, s.recommendedRamMb)}</span>
            {ram !== s.recommendedRamMb ? (
              <button
                type="button"
                class="vh-text-button"
                onClick={() => void l.saveSettingsPatch({ ramMb: s.recommendedRamMb })}
              >
                Применить
              </button>
            ) : null}
          </div>
          {warnings.map((w) => (
            <div key={w} class="vh-memory__warning">
              {w}
            </div>
          ))}
        </>
      }
    >
      <Slider
        {...RAM_SLIDER}
        value={ram}
        label="Выделено ОЗУ"
        onInput={(v) => {
          const ramMb = Math.round(v);
          if (ramMb !== l.store.get().settings.ramMb) void l.saveSettingsPatch({ ramMb });
        }}
      />
    </FormRow>
  );
}

function PresetRow() {
  const s = useAppState();
  const l = useLauncher();
  const active = normalizePreset(s.settings.graphicsPreset);
  const row = GRAPHICS_PRESETS.find((p) => p.id === active) ?? GRAPHICS_PRESETS[1];
  return (
    <FormRow label="Пресет производительности" note={row.description}>
      <Segmented
        options={GRAPHICS_PRESETS.map((p) => ({ id: p.id, label: p.label }))}
        value={active}
        label="Пресет производительности"
        disabled={s.presetApplying}
        onChange={(id) => void l.applyPreset(id)}
      />
    </FormRow>
  );
}

function GameDirRow() {
  const s = useAppState();
  const l = useLauncher();
  return (
    <FormRow label="Папка клиента" class="vh-form-row--mono">
      <div class="vh-field-with-button">
        <TextInput
          value={s.settings.gameDir}
          label="Папка клиента"
          onInput={(gameDir) => void l.saveSettingsPatch({ gameDir })}
        />
        <Button mode="secondary" size="m" before={<IconFolder size={17} />} onClick={() => void l.openGameDir()}>
          Открыть
        </Button>
      </div>
    </FormRow>
  );
}

function AuthUrlRow() {
  const s = useAppState();
  const l = useLauncher();
  return (
    <FormRow label="Сервер авторизации (mc-auth)" class="vh-form-row--mono">
      <TextInput
        value={s.settings.mcAuthUrl}
        label="Сервер авторизации (mc-auth)"
        onInput={(mcAuthUrl) => void l.saveSettingsPatch({ mcAuthUrl })}
      />
    </FormRow>
  );
}

function ThemeRow() {
  const s = useAppState();
  const l = useLauncher();
  return (
    <FormRow label="Тема оформления">
      <Segmented
        options={THEME_OPTIONS.map((t) => ({ ...t, icon: THEME_ICONS[t.id] }))}
        value={normalizeTheme(s.settings.theme)}
        label="Тема оформления"
        onChange={(id) => l.changeTheme(id)}
      />
    </FormRow>
  );
}
