// Our own spring: a damped oscillator (mass 1) sampled into keyframe progress values, played with the Web
// Animations API. 260/20 settles in about 0.4 s with a small overshoot.

export interface SpringSample {
  offset: number;
  value: number; // 0 at the start, 1 at rest
}

const cache = new Map<string, { duration: number; samples: SpringSample[] }>();

export function springCurve(stiffness: number, damping: number): { duration: number; samples: SpringSample[] } {
  const key = `${stiffness}/${damping}`;
  const hit = cache.get(key);
  if (hit) return hit;
  const dt = 1 / 120;
  let x = 0;
  let v = 0;
  const values: number[] = [0];
  for (let i = 0; i < 240; i++) {
    const a = -stiffness * (x - 1) - damping * v;
    v += a * dt;
    x += v * dt;
    values.push(x);
    if (Math.abs(1 - x) < 0.002 && Math.abs(v) < 0.02) break;
  }
  values[values.length - 1] = 1;
  const n = values.length - 1;
  // Keep every fourth sample: smooth enough, and small keyframe lists.
  const samples: SpringSample[] = [];
  for (let i = 0; i <= n; i += 4) samples.push({ offset: i / n, value: values[i] });
  if (samples[samples.length - 1].offset !== 1) samples.push({ offset: 1, value: 1 });
  const out = { duration: Math.round(n * dt * 1000), samples };
  cache.set(key, out);
  return out;
}

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Animates `el` from `from` to `to` along the spring; `frame` maps a value to a keyframe. */
export function playSpring(
  el: Element,
  stiffness: number,
  damping: number,
  frame: (t: number) => Keyframe,
  options: { delayMs?: number; fill?: FillMode } = {},
): Animation | null {
  if (typeof el.animate !== 'function' || prefersReducedMotion()) return null;
  const { duration, samples } = springCurve(stiffness, damping);
  const frames = samples.map((s) => ({ ...frame(s.value), offset: s.offset }));
  return el.animate(frames, {
    duration,
    delay: options.delayMs ?? 0,
    easing: 'linear',
    fill: options.fill ?? 'backwards',
  });
}
