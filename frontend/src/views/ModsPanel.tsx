// The optional-mods panel.
import { useAppState, useLauncher } from '../app/context';
import { enabledModCount, enabledModIds } from '../lib/rules';
import { BackButton, HeaderTitle, Panel, Placeholder } from './Panel';

export function ModsPanel() {
  const s = useAppState();
  const l = useLauncher();
  const enabled = enabledModIds(s.settings.enabledOptionalMods, s.optionalMods);
  const subtitle =
    s.optionalMods.length > 0 ? `Включено ${enabledModCount(s.optionalMods, enabled)} из ${s.optionalMods.length}` : 'Опциональные моды';
  return (
    <Panel
      id="mods"
      header={
        <>
          <BackButton />
          <HeaderTitle title="Моды клиента" subtitle={subtitle} />
          <div class="vh-panel-header__actions">
            <button type="button" class="vh-header-link" onClick={() => void l.resetOptionalMods()}>
              По умолчанию
            </button>
          </div>
        </>
      }
    >
      <Placeholder text="Список опциональных модов появится здесь." />
    </Panel>
  );
}
