// The screenshots panel: the player's F2 shots and the server's gallery.
import { useLauncher } from '../app/context';
import { IconFolder } from '../kit/icons';
import { BackButton, HeaderTitle, Panel } from './Panel';
import { ScreenshotsView } from './panels/screenshots/ScreenshotsView';

export function ScreenshotsPanel() {
  const l = useLauncher();
  return (
    <Panel
      id="screenshots"
      header={
        <>
          <BackButton />
          <HeaderTitle title="Скриншоты" subtitle="Снимки F2 и Галерея баз" />
          <div class="vh-panel-header__actions">
            <button type="button" class="vh-header-link" onClick={() => void l.openScreenshotsDir()}>
              <IconFolder size={16} />
              Папка
            </button>
          </div>
        </>
      }
    >
      <ScreenshotsView />
    </Panel>
  );
}
