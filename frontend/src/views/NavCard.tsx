// A dashboard card that leads somewhere: a panel of its own, or a page in the browser.
import type { ComponentChildren } from 'preact';
import { IconChevron } from '../kit/icons';
import { usePressSpring } from '../kit/motion';

export function NavCard(props: {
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
