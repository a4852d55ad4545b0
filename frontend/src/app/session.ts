// The session and the sign-in states: sign-in, sign-out, the access check and the nickname form.
import { ACCESS_CHECK_MIN_MS } from '../lib/constants';
import { checkNickname } from '../lib/rules';
import type { McSessionResponse } from '../lib/types';
import { sleep, toText, type Core } from './core';
import type { Notices } from './notices';

export function createSession({ invoke, get, set }: Core, { showToast, dismissToast, copyWithNotice }: Notices) {
  // A sign-out makes any session answer still on its way stale.
  let sessionEpoch = 0;

  async function refreshSession() {
    const epoch = sessionEpoch;
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      if (epoch !== sessionEpoch) return;
      set({ session });
      if (session && session.allowed === true) {
        invoke('get_cloud_backup_meta').then(
          (meta) => {
            if (epoch === sessionEpoch) set({ cloudBackupMeta: meta });
          },
          () => {},
        );
      }
    } catch {
      if (epoch === sessionEpoch) set({ session: null });
    }
  }

  async function signIn() {
    if (get().authBusy) return;
    set({ authBusy: true });
    showToast('Подтвердите вход в открывшемся браузере', 'info');
    try {
      const session = await invoke<McSessionResponse>('login_varnholt');
      sessionEpoch++;
      set({ session });
      dismissToast();
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ authBusy: false });
    }
  }

  async function signOut() {
    await invoke('logout_varnholt').catch(() => {});
    sessionEpoch++;
    set({ session: null, cloudBackupMeta: null, activePanel: 'main' });
    dismissToast();
  }

  async function checkAccess() {
    if (get().accessChecking) return;
    set({ accessChecking: true });
    const started = Date.now();
    const epoch = sessionEpoch;
    const waitOut = async () => {
      const left = ACCESS_CHECK_MIN_MS - (Date.now() - started);
      if (left > 0) await sleep(left);
    };
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      await waitOut();
      if (epoch !== sessionEpoch) return;
      set({ session });
      if (session && session.allowed === true) showToast('Доступ открыт! Добро пожаловать.', 'success');
      else showToast('Доступ пока ещё не открыт. Попробуйте позже.', 'info');
    } catch (e) {
      await waitOut();
      showToast(toText(e), 'error');
    } finally {
      set({ accessChecking: false });
    }
  }

  async function copyUserId() {
    const id = get().session?.userId;
    await copyWithNotice(id == null ? '' : String(id), 'ID скопирован в буфер обмена');
  }

  function setNicknameDraft(value: string) {
    set({ nicknameDraft: value });
  }

  async function submitNickname() {
    if (get().authBusy) return;
    const nickname = checkNickname(get().nicknameDraft);
    if (nickname === null) {
      showToast('Ник должен быть от 3 до 16 символов: латиница, цифры и _', 'error');
      return;
    }
    set({ authBusy: true });
    try {
      const session = await invoke<McSessionResponse>('set_mc_nickname', { nickname });
      set({ session, nicknameDraft: '' });
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ authBusy: false });
    }
  }

  return { refreshSession, signIn, signOut, checkAccess, copyUserId, setNicknameDraft, submitNickname };
}

export type Session = ReturnType<typeof createSession>;
