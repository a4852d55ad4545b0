// The texture and shader packs the settings offer, and the theme choice.
import type { ThemeSetting } from './types';

export type PackKind = 'resourcepack' | 'shaderpack';

export interface PackEntry {
  id: string;
  label: string;
  description: string;
  tags: readonly string[];
  warnOnMac?: boolean;
}

export const RESOURCE_PACKS: readonly PackEntry[] = [
  { id: 'vanilla', label: 'Ваниль 16×', description: 'Классические текстуры Minecraft · нулевая нагрузка', tags: ['macOS ✓', 'Ноутбук ✓'] },
  {
    id: 'faithful-32x',
    label: 'Faithful 32× (моды)',
    description: 'Чёткие 32× текстуры для IC2, AE2, Thaumcraft и Botania',
    tags: ['macOS ✓', 'Ноутбук ✓'],
  },
];

export const SHADER_PACKS: readonly PackEntry[] = [
  { id: 'off', label: 'Без шейдеров', description: 'Максимальный FPS на любом ПК и ноутбуке', tags: ['macOS ✓', 'Ноутбук ✓'] },
  {
    id: 'sildurs-enhanced',
    label: "Sildur's Enhanced Default",
    description: 'Мягкие тени, вода и свет без сильной просадки FPS',
    tags: ['macOS ✓', 'Ноутбук ✓'],
  },
  {
    id: 'sildurs-vibrant-lite',
    label: "Sildur's Vibrant Lite",
    description: 'Насыщенное освещение, лучи и живая вода (OptiFine 1.7.10)',
    tags: ['Windows/Linux GPU'],
    warnOnMac: true,
  },
];

export const MAC_SHADER_WARNING = "На macOS Apple Silicon возможны артефакты — лучше Sildur's Enhanced";

export const THEME_OPTIONS: ReadonlyArray<{ id: ThemeSetting; label: string }> = [
  { id: 'system', label: 'Системная' },
  { id: 'light', label: 'Светлая' },
  { id: 'dark', label: 'Тёмная' },
];

export function packNotice(kind: PackKind, packId: string, label: string): string {
  if (kind === 'resourcepack') return `Текстурпак «${label}» применён`;
  return packId === 'off' ? 'Шейдеры отключены' : `Шейдеры «${label}» готовы к запуску`;
}
