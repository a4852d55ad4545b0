import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useAppState, useLauncher } from '../app/context';
import { THEME_LABELS } from '../lib/constants';
import { enabledModCount, enabledModIds, modsCardSubtitle, normalizeTheme, platformKind, signInState } from '../lib/rules';
import type { PanelId } from '../lib/types';
import { Card, IconButton } from '../kit/controls';
import {
  IconBack,
  IconCheckCircle,
  IconChevron,
  IconComputer,
  IconCube,
  IconErrorCircle,
  IconFolder,
  IconGear,
  IconInfoCircle,
  IconMoon,
  IconPicture,
  IconSun,
} from '../kit/icons';
import { EntranceMotion, PanelEventGuard, usePressSpring } from '../kit/motion';
import { prefersReducedMotion } from '../kit/spring';
import { PanelStack } from '../kit/PanelStack';
import logoUrl from '../kit/logo.svg';
import { PlayArea, UpdateCard } from './PlayArea';
import { BootState, DeniedCard, LoginCard, NicknameCard } from './SignInStates';

export function Root() {
  const s = useAppState();
  const l = useLauncher();
  const platform = platformKind(navigator.platform, navigator.userAgent);
  return (
    <div class="vh-shell" data-platform={platform}>
      <div class="vh-shell__fill" aria-hidden="true" />
      {platform === 'macos' ? (
        <div
          class="vh-drag-strip"
          data-drag-region="window"
          onMouseDown={(e) => {
            if (e.button === 0 && e.detail === 1) l.startWindowDrag();
          }}
          onDblClick={() => l.toggleMaximize()}
        />
      ) : null}
      <PanelStack active={s.activePanel} onBack={() => l.showPanel('main')}>
        {{
          main: <MainPanel />,
          mods: <ModsPanel />,
          screenshots: <ScreenshotsPanel />,
          settings: <SettingsPanel />,
        }}
      </PanelStack>
      <ToastLayer />
    </div>
  );
}

function Panel(props: { id: PanelId; header: ComponentChildren; children: ComponentChildren }) {
  const s = useAppState();
  const l = useLauncher();
  const scrolled = s.headerScrolled[props.id];
  return (
    <div class="vh-panel-layout">
      <header class={scrolled ? 'vh-panel-header vh-panel-header--scrolled' : 'vh-panel-header'}>
        <div class="vh-panel-header__inner">{props.header}</div>
      </header>
      <div
        class="vh-panel__scroll"
        data-panel-scroll={props.id}
        onScroll={(e) => l.setHeaderScrolled(props.id, e.currentTarget.scrollTop > 4)}
      >
        <PanelEventGuard>
          <div class="vh-panel__content">{props.children}</div>
        </PanelEventGuard>
      </div>
    </div>
  );
}

function ThemeButton() {
  const s = useAppState();
  const l = useLauncher();
  const t = normalizeTheme(s.settings.theme);
  const icon = t === 'light' ? <IconSun /> : t === 'dark' ? <IconMoon /> : <IconComputer />;
  return (
    <IconButton label={THEME_LABELS[t]} class="vh-theme-button" onClick={() => l.cycleTheme()}>
      {icon}
    </IconButton>
  );
}

function BackButton() {
  const l = useLauncher();
  return (
    <IconButton label="Назад" class="vh-back-button" onClick={() => l.showPanel('main')}>
      <IconBack />
    </IconButton>
  );
}

function HeaderTitle(props: { title: string; subtitle: string }) {
  return (
    <div class="vh-brand__text">
      <div class="vh-panel-title">{props.title}</div>
      <div class="vh-panel-subtitle">{props.subtitle}</div>
    </div>
  );
}

function MainPanel() {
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
  // The server card, the profile card and the cabinet, map and command cards join this column with their issues.
  return (
    <div class="vh-column">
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
    </div>
  );
}

function NavCard(props: {
  icon: ComponentChildren;
  tone?: 'violet' | 'green' | 'sky';
  title: string;
  subtitle: string;
  count?: string | null;
  onClick: () => void;
  class?: string;
}) {
  const { ref, handlers } = usePressSpring<HTMLButtonElement>(0.98);
  return (
    <button ref={ref} type="button" class={`vh-nav-card ${props.class ?? ''}`} onClick={props.onClick} {...handlers}>
      <span class={props.tone ? `vh-nav-card__tile vh-nav-card__tile--${props.tone}` : 'vh-nav-card__tile'}>{props.icon}</span>
      <span class="vh-nav-card__text">
        <span class="vh-nav-card__title">{props.title}</span>
        <span class="vh-nav-card__subtitle">{props.subtitle}</span>
      </span>
      {props.count ? <span class="vh-pill">{props.count}</span> : null}
      <IconChevron size={18} class="vh-nav-card__chevron" />
    </button>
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

function Placeholder(props: { text: string }) {
  return (
    <Card class="vh-placeholder">
      <p class="vh-text-secondary">{props.text}</p>
    </Card>
  );
}

function ModsPanel() {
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

function ScreenshotsPanel() {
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
      <Placeholder text="Снимки F2 и «Галерея баз» появятся здесь." />
    </Panel>
  );
}

function SettingsPanel() {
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

function ToastLayer() {
  const s = useAppState();
  const l = useLauncher();
  const t = s.toast;
  // The last notice stays drawn while it fades out.
  const last = useRef(t);
  if (t === null && prefersReducedMotion()) last.current = null;
  const leaving = t === null && last.current !== null;
  const ref = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    if (t) last.current = t;
  }, [t]);
  const shown = t ?? last.current;
  if (!shown) return <div class="vh-toast-layer" role="status" aria-live="polite" />;
  const icon =
    shown.variant === 'success' ? <IconCheckCircle /> : shown.variant === 'error' ? <IconErrorCircle /> : <IconInfoCircle />;
  return (
    <div class="vh-toast-layer" role="status" aria-live="polite">
      <button
        ref={ref}
        key={shown.id}
        type="button"
        class={`vh-toast vh-toast--${shown.variant}${leaving ? ' vh-toast--leaving' : ''}`}
        data-toast-id={shown.id}
        onClick={() => l.dismissToast()}
        onAnimationEnd={(e) => {
          if (leaving && e.animationName === 'vh-toast-out') {
            last.current = null;
            l.store.set({});
          }
        }}
      >
        <span class="vh-toast__icon">{icon}</span>
        <span class="vh-toast__text">{shown.message}</span>
      </button>
    </div>
  );
}
