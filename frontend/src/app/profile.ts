// The profile card's operations: the skin (upload, model, reset, import by name), the game folder, the web
// cabinet and the world map.
import { MAP_URL } from '../lib/constants';
import { bytesToBase64 } from '../lib/base64';
import { checkNickname } from '../lib/rules';
import { asRecord, text, textOrNull } from '../lib/record';
import type { SkinModel } from '../lib/skin';
import type { McSessionResponse } from '../lib/types';
import { toText, type Core } from './core';
import type { Notices } from './notices';

/** The model the session's skin has: "slim", else "default". */
export function sessionSkinModel(session: McSessionResponse | null): SkinModel {
  return session?.skinModel === 'slim' ? 'slim' : 'default';
}

/**
 * A success answer that carries the service's own refusal: the import answers {"error": ...} as a success when
 * the service sent something that is not JSON. It is shown as the failure it is, and the skin stays as it was.
 */
function refusal(answer: unknown): string | null {
  return textOrNull(asRecord(answer)?.error);
}

export function createProfile({ invoke, get, set }: Core, { showToast, invokeOrShowError }: Notices) {
  /** Changes the page's copy of the session, only while one is held. */
  function patchSession(patch: Partial<McSessionResponse>) {
    set((s) => (s.session ? { session: { ...s.session, ...patch } } : {}));
  }

  /** The answer's skin address when it names one; else the one shown stays. */
  function skinUrlFrom(answer: Record<string, unknown>): unknown {
    return typeof answer.skinUrl === 'string' ? answer.skinUrl : get().session?.skinUrl ?? null;
  }

  async function uploadSkinFile(file: Blob) {
    if (get().skinBusy) return;
    set({ skinBusy: true });
    try {
      const pngBase64 = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
      const model = sessionSkinModel(get().session);
      const answer = await invoke('upload_skin', { pngBase64, model });
      const refused = refusal(answer);
      if (refused) throw refused;
      const a = asRecord(answer) ?? {};
      patchSession({ skinUrl: skinUrlFrom(a), skinModel: text(a.skinModel, model) });
      showToast('Скин обновлён! Он применится при следующем входе на сервер.', 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ skinBusy: false });
    }
  }

  async function switchSkinModel(model: SkinModel) {
    const before = sessionSkinModel(get().session);
    if (model === before) return;
    // The switch moves at once; no busy flag, it stays usable while the request runs.
    patchSession({ skinModel: model });
    try {
      const answer = await invoke('upload_skin', { pngBase64: '', model });
      const refused = refusal(answer);
      if (refused) throw refused;
      const named = asRecord(answer)?.skinModel;
      if (typeof named === 'string' && named !== model) patchSession({ skinModel: named });
    } catch (e) {
      patchSession({ skinModel: before });
      showToast(toText(e), 'error');
    }
  }

  async function resetSkin() {
    if (get().skinBusy) return;
    set({ skinBusy: true });
    try {
      await invoke('delete_skin');
      patchSession({ skinUrl: null, skinModel: 'default' });
      showToast('Скин сброшен на стандартный', 'info');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ skinBusy: false });
    }
  }

  function setSkinImportDraft(value: string) {
    set({ skinImportDraft: value });
  }

  async function importSkinByNickname() {
    const username = checkNickname(get().skinImportDraft);
    if (username === null) {
      showToast('Введите ник Minecraft (3–16 символов: латиница, цифры, _)', 'error');
      return;
    }
    const s = get();
    if (s.skinImporting || s.skinBusy) return;
    set({ skinImporting: true });
    try {
      const answer = await invoke('import_skin_by_username', { username });
      const refused = refusal(answer);
      if (refused) throw refused;
      const a = asRecord(answer) ?? {};
      const model = typeof a.skinModel === 'string' ? a.skinModel : get().session?.skinModel;
      patchSession({ skinUrl: skinUrlFrom(a), skinModel: model });
      set({ skinImportDraft: '' });
      showToast(`Скин игрока ${text(a.importedFrom, username)} загружен`, 'success');
    } catch (e) {
      showToast(toText(e), 'error');
    } finally {
      set({ skinImporting: false });
    }
  }

  function openPlayerCabinet() {
    return invokeOrShowError('open_player_cabinet');
  }

  function openWorldMap() {
    return invokeOrShowError('open_external_url', { url: text(get().session?.mapUrl, MAP_URL) });
  }

  return {
    uploadSkinFile,
    switchSkinModel,
    resetSkin,
    setSkinImportDraft,
    importSkinByNickname,
    openPlayerCabinet,
    openWorldMap,
  };
}

export type Profile = ReturnType<typeof createProfile>;
