import { expect, test } from 'vitest';
import { latestOnly } from '../../src/lib/sequence';

test('an answer that started before the one shown is dropped', () => {
  const order = latestOnly();
  const slow = order.begin();
  const fast = order.begin();
  expect(order.accept(fast)).toBe(true);
  expect(order.accept(slow)).toBe(false);
  const next = order.begin();
  expect(order.accept(next)).toBe(true);
});

test('answers in start order are all taken', () => {
  const order = latestOnly();
  const a = order.begin();
  const b = order.begin();
  expect(order.accept(a)).toBe(true);
  expect(order.accept(b)).toBe(true);
});
