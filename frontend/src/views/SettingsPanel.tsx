// The settings panel.
import { BackButton, HeaderTitle, Panel, ThemeButton } from './Panel';
import { SettingsContent } from './panels/settings/SettingsContent';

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
      <SettingsContent />
    </Panel>
  );
}
