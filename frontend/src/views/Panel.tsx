// The layout every panel shares and the header controls more than one panel uses.
import type { ComponentChildren } from 'preact';
import { useAppState, useLauncher } from '../app/context';
import { THEME_LABELS } from '../lib/constants';
import { normalizeTheme } from '../lib/rules';
import type { PanelId } from '../lib/types';
import { IconButton } from '../kit/controls';
import { IconBack, IconComputer, IconMoon, IconSun } from '../kit/icons';
import { PanelEventGuard } from '../kit/motion';

export function Panel(props: { id: PanelId; header: ComponentChildren; children: ComponentChildren }) {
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

export function ThemeButton() {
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

export function BackButton() {
  const l = useLauncher();
  return (
    <IconButton label="Назад" class="vh-back-button" onClick={() => l.showPanel('main')}>
      <IconBack />
    </IconButton>
  );
}

export function HeaderTitle(props: { title: string; subtitle: string }) {
  return (
    <div class="vh-brand__text">
      <div class="vh-panel-title">{props.title}</div>
      <div class="vh-panel-subtitle">{props.subtitle}</div>
    </div>
  );
}
