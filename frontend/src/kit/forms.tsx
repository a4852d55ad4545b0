// Form controls of the kit: switches, the slider, segmented choices and the rows that hold them.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { usePressSpring } from './motion';

/** A switch that only shows its state; the row around it takes the input. */
export function Switch(props: { on: boolean }) {
  return (
    <span class={props.on ? 'vh-switch vh-switch--on' : 'vh-switch'} aria-hidden="true">
      <span class="vh-switch__thumb" />
    </span>
  );
}

/** A list cell with a title, a subtitle and a switch; a click anywhere on it runs `onToggle`. */
export function ToggleRow(props: {
  title: ComponentChildren;
  subtitle?: ComponentChildren;
  on: boolean;
  label: string;
  class?: string;
  onToggle: () => void;
}) {
  const { ref, handlers } = usePressSpring<HTMLButtonElement>(0.985);
  const cls = ['vh-toggle-row'];
  if (props.on) cls.push('vh-toggle-row--on');
  if (props.class) cls.push(props.class);
  return (
    <button
      ref={ref}
      type="button"
      role="switch"
      aria-checked={props.on ? 'true' : 'false'}
      aria-label={props.label}
      class={cls.join(' ')}
      onClick={props.onToggle}
      {...handlers}
    >
      <span class="vh-toggle-row__text">
        <span class="vh-toggle-row__title">{props.title}</span>
        {props.subtitle ? <span class="vh-toggle-row__subtitle">{props.subtitle}</span> : null}
      </span>
      <Switch on={props.on} />
    </button>
  );
}

/** A row of a form card: a label above its control and an optional note below it. */
export function FormRow(props: { label: ComponentChildren; note?: ComponentChildren; class?: string; children: ComponentChildren }) {
  return (
    <div class={props.class ? `vh-form-row ${props.class}` : 'vh-form-row'}>
      <div class="vh-form-row__label">{props.label}</div>
      {props.children}
      {props.note ? <div class="vh-form-row__note">{props.note}</div> : null}
    </div>
  );
}

export function Slider(props: {
  value: number;
  min: number;
  max: number;
  step: number;
  label: string;
  onInput: (value: number) => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  const fill = ((Math.min(props.max, Math.max(props.min, props.value)) - props.min) / (props.max - props.min)) * 100;
  // The filled part of the track; through the CSSOM, as the page's policy admits no style attributes.
  useLayoutEffect(() => {
    ref.current?.style.setProperty('--vh-slider-fill', `${fill}%`);
  }, [fill]);
  return (
    <input
      ref={ref}
      class="vh-slider"
      type="range"
      min={props.min}
      max={props.max}
      step={props.step}
      value={props.value}
      aria-label={props.label}
      onInput={(e) => props.onInput(Number((e.currentTarget as HTMLInputElement).value))}
    />
  );
}

export interface SegmentOption<T extends string> {
  id: T;
  label: string;
  icon?: ComponentChildren;
  extra?: ComponentChildren;
}

/** Equal columns in a well; `role` "radio" for a choice, "tab" for the tabs of a view. */
export function Segmented<T extends string>(props: {
  options: ReadonlyArray<SegmentOption<T>>;
  value: T;
  label: string;
  role?: 'radio' | 'tab';
  disabled?: boolean;
  class?: string;
  onChange: (id: T) => void;
}) {
  const role = props.role ?? 'radio';
  const cls = ['vh-segmented'];
  if (props.class) cls.push(props.class);
  return (
    <div class={cls.join(' ')} role={role === 'tab' ? 'tablist' : 'radiogroup'} aria-label={props.label} data-count={props.options.length}>
      {props.options.map((o) => {
        const active = o.id === props.value;
        return (
          <button
            key={o.id}
            type="button"
            role={role}
            aria-checked={role === 'radio' ? (active ? 'true' : 'false') : undefined}
            aria-selected={role === 'tab' ? (active ? 'true' : 'false') : undefined}
            class={active ? 'vh-segmented__item vh-segmented__item--active' : 'vh-segmented__item'}
            disabled={props.disabled}
            onClick={() => props.onChange(o.id)}
          >
            {o.icon}
            <span>{o.label}</span>
            {o.extra}
          </button>
        );
      })}
    </div>
  );
}
