// The form row of tried texture and shader packs, one button per pack.
import { useAppState, useLauncher } from '../../../app/context';
import { MAC_SHADER_WARNING, RESOURCE_PACKS, SHADER_PACKS, type PackEntry, type PackKind } from '../../../lib/packs';
import { Spinner } from '../../../kit/controls';
import { FormRow } from '../../../kit/forms';

export function PacksRow() {
  return (
    <FormRow
      class="vh-packs"
      label="Проверенные текстуры и шейдеры (1 клик)"
      note="Устанавливаются и включаются автоматически в options.txt и OptiFine"
    >
      <div class="vh-packs__group">
        <div class="vh-packs__title">Ресурс-пак</div>
        {RESOURCE_PACKS.map((p) => (
          <PackButton key={p.id} kind="resourcepack" pack={p} />
        ))}
      </div>
      <div class="vh-packs__group">
        <div class="vh-packs__title">Шейдеры (OptiFine 1.7.10)</div>
        {SHADER_PACKS.map((p) => (
          <PackButton key={p.id} kind="shaderpack" pack={p} />
        ))}
      </div>
    </FormRow>
  );
}

function PackButton(props: { kind: PackKind; pack: PackEntry }) {
  const s = useAppState();
  const l = useLauncher();
  const { kind, pack } = props;
  const active = kind === 'resourcepack' ? s.visualPacks.activeResourcePack === pack.id : s.visualPacks.activeShaderPack === pack.id;
  const applying = s.packApplying === `${kind}:${pack.id}`;
  const warn = pack.warnOnMac === true && s.visualPacks.isMacOs === true;
  const cls = ['vh-pack-row'];
  if (active) cls.push('vh-pack-row--active');
  return (
    <button
      type="button"
      class={cls.join(' ')}
      data-pack={`${kind}:${pack.id}`}
      aria-pressed={active ? 'true' : 'false'}
      disabled={s.packApplying !== null || s.gameRunning}
      onClick={() => void l.applyVisualPack(kind, pack.id, pack.label)}
    >
      <span class="vh-pack-row__body">
        <span class="vh-pack-row__head">
          <span class="vh-pack-row__label">{pack.label}</span>
          {pack.tags.map((t) => (
            <span key={t} class={warn ? 'vh-pack-tag vh-pack-tag--warn' : 'vh-pack-tag'}>
              {t}
            </span>
          ))}
        </span>
        <span class="vh-pack-row__description">{warn ? MAC_SHADER_WARNING : pack.description}</span>
      </span>
      <span class="vh-pack-row__state">{applying ? <Spinner size="sm" /> : active ? 'Активен' : 'Выбрать'}</span>
    </button>
  );
}
