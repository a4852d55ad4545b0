// The memory row of the settings: its label, the advice under it and its warnings.

export const RAM_SLIDER = { min: 2048, max: 12288, step: 512 } as const;

/** "4" for 4096, "4.5" for 4608: whole gigabytes without decimals, else one decimal. */
export function ramGb(ramMb: number): string {
  return ramMb % 1024 === 0 ? String(ramMb / 1024) : (ramMb / 1024).toFixed(1);
}

export function ramLabel(ramMb: number): string {
  return `Выделено ОЗУ: ${ramMb} МБ (${ramGb(ramMb)} ГБ)`;
}

export function ramAdvice(systemRamMb: number, recommendedRamMb: number): string {
  return systemRamMb > 0
    ? `На ПК: ${Math.round(systemRamMb / 1024)} ГБ · Рекомендуем ${recommendedRamMb} МБ`
    : `Рекомендуем ${recommendedRamMb} МБ для Brightmoor 1.7.10`;
}

export function ramWarnings(ramMb: number, systemRamMb: number): string[] {
  const out: string[] = [];
  if (ramMb < 3072) out.push('Меньше 3 ГБ — сборка с 55 модами может вылетать при загрузке.');
  if (systemRamMb > 0 && ramMb > Math.round(systemRamMb * 0.75)) {
    out.push('Выделено больше 75% всей ОЗУ — система может подтормаживать.');
  }
  return out;
}
