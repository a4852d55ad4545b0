// The settings panel's column of cards.
import { ConsoleCard } from './ConsoleCard';
import { FormCard } from './FormCard';
import { CloudCard, DiagnosticsCard, SignOutButton, SwitchesCard, VersionCard } from './SettingsCards';

export function SettingsContent() {
  return (
    <div class="vh-column vh-settings">
      <FormCard />
      <SwitchesCard />
      <VersionCard />
      <CloudCard />
      <DiagnosticsCard />
      <ConsoleCard />
      <SignOutButton />
    </div>
  );
}
