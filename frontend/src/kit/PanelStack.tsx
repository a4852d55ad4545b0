import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import type { PanelId } from '../lib/types';

const ORDER: PanelId[] = ['main', 'mods', 'screenshots', 'settings'];
// A swipe counts once it has travelled this far to the right.
export const SWIPE_BACK_PX = 80;
const EDGE_PX = 28;

/**
 * The stack of the four panels (a panel that leaves stays visible until its slide has ended, by the stylesheet). Every panel stays mounted (scroll position and inner state survive); the history
 * is ["main"] or ["main", shown]. Another panel opens forward over "main"; back and the swipe return to it.
 * Swipe back: a touch or pen drag from the left edge, or a horizontal trackpad swipe.
 */
export function PanelStack(props: {
  active: PanelId;
  onBack: () => void;
  children: Record<PanelId, ComponentChildren>;
}) {
  const history: PanelId[] = props.active === 'main' ? ['main'] : ['main', props.active];
  const drag = useRef<{ id: number; x: number; y: number } | null>(null);
  const wheel = useRef<{ sum: number; at: number }>({ sum: 0, at: 0 });
  const canGoBack = history.length > 1;

  const onPointerDown = (e: PointerEvent) => {
    if (!canGoBack || e.pointerType === 'mouse') return;
    const host = e.currentTarget as HTMLElement;
    if (e.clientX - host.getBoundingClientRect().left > EDGE_PX) return;
    drag.current = { id: e.pointerId, x: e.clientX, y: e.clientY };
  };
  const onPointerUp = (e: PointerEvent) => {
    const d = drag.current;
    drag.current = null;
    if (!d || d.id !== e.pointerId || !canGoBack) return;
    const dx = e.clientX - d.x;
    const dy = Math.abs(e.clientY - d.y);
    if (dx >= SWIPE_BACK_PX && dx > dy * 1.5) props.onBack();
  };
  const onWheel = (e: WheelEvent) => {
    if (!canGoBack || Math.abs(e.deltaX) <= Math.abs(e.deltaY)) return;
    const now = Date.now();
    const w = wheel.current;
    if (now - w.at > 300) w.sum = 0;
    w.at = now;
    // A two-finger swipe to the right scrolls towards negative x.
    w.sum += -e.deltaX;
    if (w.sum >= SWIPE_BACK_PX) {
      w.sum = 0;
      props.onBack();
    }
  };

  return (
    <div
      class="vh-panel-stack"
      data-history={history.join(',')}
      onPointerDown={onPointerDown}
      onPointerUp={onPointerUp}
      onPointerCancel={() => (drag.current = null)}
      onWheel={onWheel}
    >
      {ORDER.map((id) => {
        const active = id === props.active;
        const cls = ['vh-panel'];
        if (active) cls.push('vh-panel--active');
        else if (id === 'main') cls.push('vh-panel--behind');
        else cls.push('vh-panel--ahead');
        return (
          <section
            key={id}
            class={cls.join(' ')}
            data-panel={id}
            aria-hidden={active ? undefined : 'true'}
            inert={!active}
          >
            {props.children[id]}
          </section>
        );
      })}
    </div>
  );
}
