// The main panel: the update card, the sign-in state and, signed in, the dashboard's cards.
import { useAppState, useLauncher } from '../app/context';
import { enabledModCount, enabledModIds, modsCardSubtitle, signInState } from '../lib/rules';
import { Card, IconButton } from '../kit/controls';
import { IconCube, IconGear, IconPicture } from '../kit/icons';
import { EntranceMotion } from '../kit/motion';
// The 256×256 PNG is logo.svg rasterised (Chromium, transparent background); the SVG stays its source.
import logoUrl from '../kit/logo.png';
import { NavCard } from './NavCard';
import { HeaderTitle, Panel, ThemeButton } from './Panel';
import { PlayArea, UpdateCard } from './PlayArea';
import { BootState, DeniedCard, LoginCard, NicknameCard } from './SignInStates';
import { CabinetCard, CommandsCard, MapCard } from './dashboard/LinkCards';
import { ProfileCard } from './dashboard/ProfileCard';
import { ServerCard } from './dashboard/ServerCard';

export function MainPanel() {
  const s = useAppState();
  const l = useLauncher();
  const state = signInState(s.booting, s.session);
  return (
    <Panel
      id="main"
      header={
        <>
          <div class="vh-brand">
            <img class="vh-brand__logo" src={logoUrl} alt="Varnholt" width={34} height={34} />
            <HeaderTitle title="Varnholt Launcher" subtitle="Brightmoor 1.7.10" />
          </div>
          <div class="vh-panel-header__actions">
            <ThemeButton />
            <IconButton label="Настройки" class="vh-gear-button" onClick={() => l.showPanel('settings')}>
              <IconGear />
            </IconButton>
          </div>
        </>
      }
    >
      <UpdateCard />
      <div class="vh-main-state" data-state={state} key={state}>
        {state === 'boot' ? <BootState /> : null}
        {state === 'login' ? <LoginCard /> : null}
        {state === 'denied' ? <DeniedCard /> : null}
        {state === 'nickname' ? <NicknameCard /> : null}
        {state === 'dashboard' ? <Dashboard /> : null}
      </div>
    </Panel>
  );
}

function Dashboard() {
  return (
    <div class="vh-column">
      <EntranceMotion y={14} delay={0}>
        <ServerCard />
      </EntranceMotion>
      <EntranceMotion y={14} delay={0.04}>
        <ProfileCard />
      </EntranceMotion>
      <EntranceMotion y={14} delay={0.08}>
        <Card class="vh-play-card">
          <PlayArea />
        </Card>
      </EntranceMotion>
      <EntranceMotion y={14} delay={0.12}>
        <ModsNavCard />
      </EntranceMotion>
      <EntranceMotion y={14} delay={0.14}>
        <ScreenshotsNavCard />
      </EntranceMotion>
      <EntranceMotion y={14} delay={0.15}>
        <CabinetCard />
      </EntranceMotion>
      <EntranceMotion y={14} delay={0.17}>
        <MapCard />
      </EntranceMotion>
      <EntranceMotion y={14} delay={0.18}>
        <CommandsCard />
      </EntranceMotion>
    </div>
  );
}

function ModsNavCard() {
  const s = useAppState();
  const l = useLauncher();
  const enabled = enabledModIds(s.settings.enabledOptionalMods, s.optionalMods);
  const total = s.optionalMods.length;
  return (
    <NavCard
      class="vh-nav-card--mods"
      icon={<IconCube />}
      title="Опциональные моды"
      subtitle={modsCardSubtitle(s.optionalMods, enabled)}
      count={total > 0 ? `${enabledModCount(s.optionalMods, enabled)}/${total}` : null}
      onClick={() => {
        if (l.store.get().optionalMods.length === 0) void l.loadOptionalMods();
        l.showPanel('mods');
      }}
    />
  );
}

function ScreenshotsNavCard() {
  const s = useAppState();
  const l = useLauncher();
  const n = s.localScreenshots.length;
  return (
    <NavCard
      class="vh-nav-card--screenshots"
      icon={<IconPicture />}
      tone="violet"
      title="Скриншоты и галерея"
      subtitle={n > 0 ? 'Снимки F2 · ссылка или публикация в 1 клик' : 'Нажмите F2 в игре — снимки появятся здесь'}
      count={n > 0 ? String(n) : null}
      onClick={() => {
        void l.loadLocalScreenshots();
        void l.loadGallery();
        l.showPanel('screenshots');
      }}
    />
  );
}
