// The launcher's own small component kit.
import type { ComponentChildren } from 'preact';
import { usePressSpring } from './motion';

export function Spinner(props: { size?: 'sm' | 'md' | 'lg'; class?: string }) {
  const cls = `vh-spinner vh-spinner--${props.size ?? 'sm'}${props.class ? ' ' + props.class : ''}`;
  return <span class={cls} role="progressbar" aria-label="Загрузка" />;
}

/** The large spinner a panel shows while its list loads. */
export function PanelSpinner() {
  return (
    <div class="vh-panel-spinner">
      <Spinner size="lg" />
    </div>
  );
}

export interface ButtonProps {
  mode?: 'primary' | 'secondary' | 'negative';
  size?: 'l' | 'm';
  stretched?: boolean;
  loading?: boolean;
  disabled?: boolean;
  before?: ComponentChildren;
  type?: 'button' | 'submit';
  label?: string;
  class?: string;
  onClick?: (e: MouseEvent) => void;
  children?: ComponentChildren;
}

/** A button in its loading state shows a spinner and ignores clicks. */
export function Button(props: ButtonProps) {
  const { ref, handlers } = usePressSpring<HTMLButtonElement>(0.96);
  const cls = ['vh-button', `vh-button--${props.mode ?? 'primary'}`, `vh-button--${props.size ?? 'l'}`];
  if (props.stretched) cls.push('vh-button--stretched');
  if (props.loading) cls.push('vh-button--loading');
  if (props.class) cls.push(props.class);
  const onClick = (e: MouseEvent) => {
    if (props.loading || props.disabled) {
      e.preventDefault();
      return;
    }
    props.onClick?.(e);
  };
  return (
    <button
      ref={ref}
      type={props.type ?? 'button'}
      class={cls.join(' ')}
      disabled={props.disabled}
      aria-busy={props.loading ? 'true' : undefined}
      aria-label={props.label}
      onClick={onClick}
      {...(props.disabled || props.loading ? {} : handlers)}
    >
      {props.loading ? <Spinner size="sm" class="vh-button__spinner" /> : props.before ? <span class="vh-button__before">{props.before}</span> : null}
      <span class="vh-button__label">{props.children}</span>
    </button>
  );
}

export function IconButton(props: {
  label: string;
  title?: string;
  disabled?: boolean;
  onClick?: () => void;
  class?: string;
  children: ComponentChildren;
}) {
  const { ref, handlers } = usePressSpring<HTMLButtonElement>(0.96);
  return (
    <button
      ref={ref}
      type="button"
      class={props.class ? `vh-icon-button ${props.class}` : 'vh-icon-button'}
      aria-label={props.label}
      title={props.title ?? props.label}
      disabled={props.disabled}
      onClick={props.onClick}
      {...(props.disabled ? {} : handlers)}
    >
      {props.children}
    </button>
  );
}

export function Card(props: { variant?: 'form' | 'list' | 'hero'; class?: string; children: ComponentChildren }) {
  const cls = ['vh-card'];
  if (props.variant) cls.push(`vh-card--${props.variant}`);
  if (props.class) cls.push(props.class);
  return <div class={cls.join(' ')}>{props.children}</div>;
}

export function ProgressBar(props: { percent: number; label?: string }) {
  // Width is set through the CSSOM: the page's policy admits no style attributes.
  const set = (el: HTMLDivElement | null) => {
    if (el) el.style.width = `${props.percent}%`;
  };
  return (
    <div
      class="vh-progress"
      role="progressbar"
      aria-label={props.label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={props.percent}
    >
      <div class="vh-progress__fill" ref={set} />
    </div>
  );
}

export function TextInput(props: {
  value: string;
  placeholder?: string;
  maxLength?: number;
  label?: string;
  onInput: (value: string) => void;
}) {
  const onInput = (e: Event) => props.onInput((e.currentTarget as HTMLInputElement).value);
  return (
    <input
      class="vh-input"
      type="text"
      value={props.value}
      placeholder={props.placeholder}
      maxLength={props.maxLength}
      aria-label={props.label ?? props.placeholder}
      autocomplete="off"
      spellcheck={false}
      onInput={onInput}
    />
  );
}
