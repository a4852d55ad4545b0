// The settings panel.
import { BackButton, HeaderTitle, Panel, Placeholder, ThemeButton } from './Panel';

export function SettingsPanel() {
  return (
    <Panel
      id="settings"
      header={
        <>
          <BackButton />
          <HeaderTitle title="Настройки" subtitle="Brightmoor 1.7.10" />
          <div class="vh-panel-header__actions">
            <ThemeButton />
          </div>
        </>
      }
    >
      <Placeholder text="Настройки лаунчера появятся здесь." />
    </Panel>
  );
}
