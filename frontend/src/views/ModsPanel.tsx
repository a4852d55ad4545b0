// The optional-mods panel.
import { useAppState, useLauncher } from '../app/context';
import { enabledModCount, enabledModIds } from '../lib/rules';
import { BackButton, HeaderTitle, Panel } from './Panel';
import { ModsList } from './panels/mods/ModsList';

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
            <button
              type="button"
              class="vh-header-link"
              disabled={s.optionalMods.length === 0}
              onClick={() => void l.resetOptionalMods()}
            >
              По умолчанию
            </button>
          </div>
        </>
      }
    >
      <ModsList />
    </Panel>
  );
}
