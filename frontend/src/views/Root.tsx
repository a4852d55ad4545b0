// The root view: the shell element and its layers, the panel stack and the notice layer.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useAppState, useLauncher } from '../app/context';
import { platformKind } from '../lib/rules';
import { IconCheckCircle, IconErrorCircle, IconInfoCircle } from '../kit/icons';
import { prefersReducedMotion } from '../kit/spring';
import { PanelStack } from '../kit/PanelStack';
import { MainPanel } from './MainPanel';
import { ModsPanel } from './ModsPanel';
import { ScreenshotsPanel } from './ScreenshotsPanel';
import { SettingsPanel } from './SettingsPanel';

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
