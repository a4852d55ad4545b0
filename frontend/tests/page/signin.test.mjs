import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SESSION_OK, eventually, expectToast, launcherState, openPage, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

const withSession = (session, extra = {}) => ({
  get_launcher_state: { value: launcherState({ hasTokens: true }) },
  refresh_mc_session: { value: session },
  ...extra,
});

describe('sign-in states', () => {
  test('sessions choose the state', async () => {
    const cases = [
      [{ needsNickname: true, nickname: 'x', error: 'expired' }, 'denied'],
      [{ allowed: false, userId: 7 }, 'denied'],
      [{ allowed: true, needsNickname: true, userId: 7 }, 'nickname'],
      [{ allowed: true, needsNickname: false }, 'dashboard'],
    ];
    for (const [session, state] of cases) {
      const h = await openPage({ table: withSession(session) });
      await eventually(async () =>
        assert.equal(await h.page.locator('.vh-main-state').getAttribute('data-state'), state, JSON.stringify(session)),
      );
      await h.close();
    }
  });

  test('the sign-in button tells the player to confirm in the browser and calls login_varnholt once', async () => {
    const h = await openPage({ table: { login_varnholt: { defer: true } } });
    const button = h.page.getByRole('button', { name: 'Войти через Varnholt VPN' });
    await button.click();
    await expectToast(h, 'Подтвердите вход в открывшемся браузере');
    assert.equal(await h.count('login_varnholt'), 1);
    assert.equal(await button.getAttribute('aria-busy'), 'true');
    await button.click({ force: true });
    await h.flush();
    assert.equal(await h.count('login_varnholt'), 1, 'a loading button ignores clicks');
    await h.settle('login_varnholt', { value: { allowed: true, needsNickname: true, userId: 'u-1' } });
    await h.page.locator('.vh-nickname').waitFor();
    assert.equal(await h.toast().count(), 0, 'the notice is hidden once signed in');
    assert.deepEqual((await h.names()).filter((n) => n === 'refresh_mc_session'), [], 'no other request follows');
    await h.close();
  });

  test('a failed sign-in shows the back end text unchanged', async () => {
    const h = await openPage({ table: { login_varnholt: { error: 'Вход отменён: истекло время ожидания' } } });
    await h.page.getByRole('button', { name: 'Войти через Varnholt VPN' }).click();
    await expectToast(h, 'Вход отменён: истекло время ожидания');
    assert.equal(await h.page.getByRole('button', { name: 'Войти через Varnholt VPN' }).getAttribute('aria-busy'), null);
    await h.close();
  });

  test('nickname form: names outside the rule are refused locally; a good one is sent trimmed', async () => {
    const h = await openPage({
      table: withSession({ allowed: true, needsNickname: true, userId: 'u-77' }, {
        set_mc_nickname: { value: { ...SESSION_OK, nickname: 'Steve_BR' } },
      }),
    });
    await h.page.locator('.vh-nickname').waitFor();
    assert.match(await h.page.locator('.vh-nickname p').textContent(), /\(ID u-77\)\. Используйте 3–16 символов/);
    const field = h.page.getByPlaceholder('Например, Steve_BR');
    assert.equal(await field.getAttribute('maxlength'), '16');
    for (const bad of ['ab', 'Стив', 'a-b', 'has space']) {
      await field.fill(bad);
      await field.press('Enter');
      await expectToast(h, 'Ник должен быть от 3 до 16 символов: латиница, цифры и _');
      await h.toast().click();
    }
    // 17 characters: the field stops at 16, so the check is made on what a script could put there.
    await field.evaluate((el) => {
      el.removeAttribute('maxlength');
    });
    await field.fill('a'.repeat(17));
    await h.page.getByRole('button', { name: 'Сохранить и продолжить' }).click();
    await expectToast(h, 'Ник должен быть от 3 до 16 символов: латиница, цифры и _');
    assert.equal(await h.count('set_mc_nickname'), 0);
    await field.fill('  Steve_BR  ');
    await h.page.getByRole('button', { name: 'Сохранить и продолжить' }).click();
    await h.page.locator('.vh-play').waitFor();
    const [call] = await h.calls('set_mc_nickname');
    assert.deepEqual(call.args, { nickname: 'Steve_BR' });
    await h.close();
  });

  test('no access yet: the ID row copies the id, the check lasts at least 380 ms, and sign-out returns to sign-in', async () => {
    const h = await openPage({ table: withSession({ allowed: false, userId: 'u-4821' }) });
    await h.page.locator('.vh-denied').waitFor();
    assert.equal(await h.page.locator('.vh-denied__id-text').textContent(), 'ID: u-4821');
    await h.page.getByRole('button', { name: 'Скопировать ID' }).click();
    await expectToast(h, 'ID скопирован в буфер обмена');
    assert.equal(await h.page.evaluate(() => navigator.clipboard.readText()), 'u-4821');

    await h.set('refresh_mc_session', { defer: true });
    const check = h.page.getByRole('button', { name: 'Проверить доступ' });
    await check.click();
    await h.run(100);
    await h.settle('refresh_mc_session', { value: { allowed: false, userId: 'u-4821' } });
    await h.flush();
    assert.equal(await check.getAttribute('aria-busy'), 'true', 'still checking at 100 ms');
    await h.run(279);
    assert.equal(await check.getAttribute('aria-busy'), 'true', 'still checking at 379 ms');
    await h.run(1);
    await eventually(async () => assert.equal(await check.getAttribute('aria-busy'), null));
    assert.equal(await h.toast().textContent(), 'Доступ пока ещё не открыт. Попробуйте позже.');

    await h.set('refresh_mc_session', { value: SESSION_OK });
    await check.click();
    await h.run(380);
    await h.page.locator('.vh-play').waitFor();
    await expectToast(h, 'Доступ открыт! Добро пожаловать.');
    await h.close();
  });

  test('no access yet: "Выйти" signs out; a missing id shows a dash', async () => {
    const h = await openPage({ table: withSession({ allowed: false }) });
    await h.page.locator('.vh-denied').waitFor();
    assert.equal(await h.page.locator('.vh-denied__id-text').textContent(), 'ID: —');
    await h.page.getByRole('button', { name: 'Выйти' }).click();
    await h.page.locator('.vh-login').waitFor();
    assert.equal(await h.count('logout_varnholt'), 1);
    await h.close();
  });

  test('a copy the clipboard refused is reported, not claimed', async () => {
    const h = await openPage({ table: withSession({ allowed: false, userId: 'u-1' }) });
    await h.page.locator('.vh-denied').waitFor();
    await h.page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
      document.execCommand = () => false;
    });
    await h.page.getByRole('button', { name: 'Скопировать ID' }).click();
    await expectToast(h, 'Не удалось скопировать в буфер обмена');
    await h.close();
  });
});

describe('notices', () => {
  test('a second notice replaces the first, whose timer leaves it alone; 3.6 s, 5.5 s for errors; a click hides', async () => {
    const h = await openPage({ table: withSession({ allowed: false, userId: 'u-1' }) });
    await h.page.locator('.vh-denied').waitFor();
    const copy = h.page.getByRole('button', { name: 'Скопировать ID' });
    await copy.click();
    await expectToast(h, 'ID скопирован в буфер обмена');
    await h.run(3000);
    await h.page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new Error('no'));
      document.execCommand = () => false;
    });
    await copy.click();
    await expectToast(h, 'Не удалось скопировать в буфер обмена');
    await h.run(1000); // the first notice's 3.6 s have passed
    assert.equal(await h.toast().count(), 1);
    await h.run(4400);
    assert.equal(await h.toast().count(), 1, 'an error notice stays 5.5 s');
    await h.run(100);
    assert.equal(await h.toast().count(), 0);

    await h.page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.resolve();
    });
    await copy.click();
    await eventually(async () => assert.equal(await h.toast().count(), 1));
    await h.run(3599);
    assert.equal(await h.toast().count(), 1);
    await h.run(1);
    assert.equal(await h.toast().count(), 0, 'others stay 3.6 s');

    await copy.click();
    await eventually(async () => assert.equal(await h.toast().count(), 1));
    await h.toast().click();
    assert.equal(await h.toast().count(), 0);
    await h.close();
  });
});
