// The optional-mods panel's column: a spinner, the retry card, or the mods by category.
import { useMemo } from 'preact/hooks';
import { useAppState, useLauncher } from '../../../app/context';
import { conflictLine, modGroups, modNames } from '../../../lib/mods';
import { enabledModIds } from '../../../lib/rules';
import type { OptionalModEntry } from '../../../lib/types';
import { Button, Card, PanelSpinner } from '../../../kit/controls';
import { ToggleRow } from '../../../kit/forms';
import { IconRefresh } from '../../../kit/icons';
import { EntranceMotion } from '../../../kit/motion';

export function ModsList() {
  const s = useAppState();
  const l = useLauncher();
  const groups = useMemo(() => modGroups(s.optionalMods), [s.optionalMods]);
  const names = useMemo(() => modNames(s.optionalMods), [s.optionalMods]);
  const enabled = useMemo(
    () => enabledModIds(s.settings.enabledOptionalMods, s.optionalMods),
    [s.settings.enabledOptionalMods, s.optionalMods],
  );
  if (s.optionalMods.length === 0) {
    if (s.optionalModsLoading) return <PanelSpinner />;
    return (
      <Card class="vh-empty-card vh-mods-retry">
        <h3 class="vh-card-title">Список модов не загружен</h3>
        <p class="vh-text-secondary">Не удалось получить каталог опциональных модов с сервера.</p>
        <Button mode="secondary" size="m" before={<IconRefresh size={17} />} onClick={() => void l.loadOptionalMods()}>
          Повторить
        </Button>
      </Card>
    );
  }
  return (
    <div class="vh-column">
      {groups.map((g, i) => (
        <EntranceMotion key={g.category} y={14} delay={0.04 * i}>
          <section class="vh-mod-group">
            <h3 class="vh-section-title">{g.category}</h3>
            <Card variant="list">
              {g.entries.map((m) => (
                <ModRow key={m.id} entry={m} on={enabled.has(m.id)} names={names} />
              ))}
            </Card>
          </section>
        </EntranceMotion>
      ))}
    </div>
  );
}

function ModRow(props: { entry: OptionalModEntry; on: boolean; names: Map<string, string> }) {
  const l = useLauncher();
  const m = props.entry;
  const conflict = conflictLine(m, props.names);
  const description = typeof m.description === 'string' ? m.description : '';
  return (
    <ToggleRow
      class="vh-mod-row"
      label={m.name}
      on={props.on}
      title={
        <>
          <span class="vh-mod-row__name">{m.name}</span>
          {typeof m.version === 'string' && m.version !== '' ? <span class="vh-badge vh-badge--version">{m.version}</span> : null}
          {m.defaultEnabled === true ? <span class="vh-badge vh-badge--default">По умолчанию</span> : null}
        </>
      }
      subtitle={
        description || conflict ? (
          <>
            {description ? <span class="vh-mod-row__description">{description}</span> : null}
            {conflict ? <span class="vh-mod-row__conflict">{conflict}</span> : null}
          </>
        ) : undefined
      }
      onToggle={() => void l.toggleOptionalMod(m, !props.on)}
    />
  );
}
