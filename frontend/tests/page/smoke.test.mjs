import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openPage, setUp, tearDown, eventually } from './harness.mjs';

before(setUp);
after(tearDown);

test('boots to the sign-in card with no tokens', async () => {
  const h = await openPage();
  await eventually(async () => assert.equal(await h.page.locator('.vh-login .vh-card-title').textContent(), 'Вход в аккаунт'));
  console.log(await h.names(), h.errors, await h.csp());
  await h.shot('smoke-light');
  await h.close();
});
