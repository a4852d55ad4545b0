import { expect, test } from 'vitest';
import { springCurve } from '../../src/kit/spring';

test('the entrance spring overshoots a little and comes to rest at 1', () => {
  const { duration, samples } = springCurve(260, 20);
  const peak = Math.max(...samples.map((s) => s.value));
  expect(peak).toBeGreaterThan(1.02);
  expect(peak).toBeLessThan(1.15);
  expect(samples[0]).toEqual({ offset: 0, value: 0 });
  expect(samples[samples.length - 1]).toEqual({ offset: 1, value: 1 });
  expect(duration).toBeGreaterThan(300);
  expect(duration).toBeLessThan(1200);
  const offsets = samples.map((s) => s.offset);
  expect([...offsets].sort((a, b) => a - b)).toEqual(offsets);
});
