import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { playSpring, prefersReducedMotion } from './spring';

/** Content springs up from `y` px below at opacity 0 (stiffness 260, damping 20), after an optional delay. */
export function EntranceMotion(props: {
  y?: number;
  delay?: number; // seconds
  class?: string;
  children: ComponentChildren;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const y = props.y ?? 18;
    const anim = playSpring(
      el,
      260,
      20,
      (t) => ({ transform: `translateY(${(y * (1 - t)).toFixed(2)}px)`, opacity: String(Math.min(1, Math.max(0, t))) }),
      { delayMs: (props.delay ?? 0) * 1000 },
    );
    return () => anim?.cancel();
  }, []);
  return (
    <div ref={ref} class={props.class ? `vh-motion ${props.class}` : 'vh-motion'}>
      {props.children}
    </div>
  );
}

/** While pressed the content shrinks to `scale` and springs back on release (stiffness 300, damping 20). */
export function usePressSpring<T extends HTMLElement>(scale = 0.96) {
  const ref = useRef<T>(null);
  const anim = useRef<Animation | null>(null);
  const current = useRef(1);
  const to = (target: number) => {
    const el = ref.current;
    if (!el) return;
    const from = current.current;
    anim.current?.cancel();
    anim.current = playSpring(el, 300, 20, (t) => ({ transform: `scale(${(from + (target - from) * t).toFixed(4)})` }), {
      fill: target === 1 ? 'none' : 'forwards',
    });
    current.current = target;
  };
  const handlers = {
    onPointerDown: () => to(scale),
    onPointerUp: () => to(1),
    onPointerLeave: () => {
      if (current.current !== 1) to(1);
    },
    onPointerCancel: () => to(1),
  };
  return { ref, handlers };
}

export function PressSpring(props: { scale?: number; class?: string; children: ComponentChildren }) {
  const { ref, handlers } = usePressSpring<HTMLDivElement>(props.scale ?? 0.96);
  return (
    <div ref={ref} class={props.class} {...handlers}>
      {props.children}
    </div>
  );
}

/** Keeps animation and transition ends inside a panel from reaching the panel stack. */
export function PanelEventGuard(props: { children: ComponentChildren }) {
  const stop = (e: Event) => e.stopPropagation();
  return (
    <div class="vh-event-guard" onAnimationEnd={stop} onTransitionEnd={stop}>
      {props.children}
    </div>
  );
}

/**
 * Opens by growing from zero height and closes the same way; the content stays drawn until it has closed.
 * `speed` picks the duration class of the stylesheet.
 */
export function Collapse(props: {
  open: boolean;
  speed: '024' | '028' | '036';
  zoom?: boolean;
  gap?: 'top10';
  class?: string;
  children: ComponentChildren;
}) {
  const [mounted, setMounted] = useState(props.open);
  const [expanded, setExpanded] = useState(false);
  const last = useRef<ComponentChildren>(props.children);
  if (props.open) last.current = props.children;
  const ref = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (props.open) {
      setMounted(true);
      return undefined;
    }
    setExpanded(false);
    if (prefersReducedMotion()) {
      setMounted(false);
      return undefined;
    }
    // transitionend may never come (a hidden panel): do not keep closed content drawn for ever.
    const t = setTimeout(() => setMounted(false), 600);
    return () => clearTimeout(t);
  }, [props.open]);

  useLayoutEffect(() => {
    if (mounted && props.open && !expanded) {
      // Read the layout once so the closed state is the transition's start.
      void ref.current?.offsetHeight;
      setExpanded(true);
    }
  }, [mounted, props.open, expanded]);

  const onEnd = (e: TransitionEvent) => {
    if (e.target !== e.currentTarget) return;
    if (!props.open) setMounted(false);
  };

  if (!mounted && !props.open) return null;
  const cls = ['vh-collapse', `vh-collapse--${props.speed}`];
  if (props.zoom) cls.push('vh-collapse--zoom');
  if (props.gap) cls.push(`vh-collapse--${props.gap}`);
  if (expanded && props.open) cls.push('vh-collapse--open');
  if (props.class) cls.push(props.class);
  return (
    <div ref={ref} class={cls.join(' ')} onTransitionEnd={onEnd}>
      <div class="vh-collapse__inner">{props.open ? props.children : last.current}</div>
    </div>
  );
}

