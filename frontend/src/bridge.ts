// The page's only way to the native side: commands through the web view's message handler (answered with a
// Promise of the command's compact JSON text) and events that the shell delivers to window.__vhBridge.dispatch.

type Listener = (payload: unknown) => void;

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: MessageHandler } };
    __vhBridge?: { dispatch(name: string, payloadJson: unknown): void };
  }
}

const listeners = new Map<string, Set<Listener>>();

function errorText(reason: unknown): string {
  // The shell rejects with an Error whose message is exactly the command's error text; never show "Error: ...".
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason === 'object' && 'message' in reason) {
    const m = (reason as { message: unknown }).message;
    if (typeof m === 'string') return m;
  }
  return String(reason);
}

function parseAnswer(text: unknown): unknown {
  // Every answer is the command's JSON text; anything else would let a failure pass for a null success.
  if (typeof text !== 'string') throw 'Некорректный ответ приложения';
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    throw 'Некорректный ответ приложения';
  }
}

/** Calls a back-end command. Rejects with the bare error text (a string). */
export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.ipc;
  if (!handler) return Promise.reject('Мост к приложению недоступен');
  let sent: Promise<unknown>;
  try {
    sent = Promise.resolve(handler.postMessage(JSON.stringify({ cmd, args })));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
  return sent.then(
    (text) => parseAnswer(text) as T,
    (reason) => {
      throw errorText(reason);
    },
  );
}

/** Follows a back-end event; the returned function ends the subscription. */
export function listen<T = unknown>(event: string, cb: (payload: T) => void): () => void {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const entry = cb as Listener;
  set.add(entry);
  return () => {
    listeners.get(event)?.delete(entry);
  };
}

function dispatch(name: string, payloadJson: unknown): void {
  const set = listeners.get(String(name));
  if (!set || set.size === 0) return;
  // The shell passes the payload as JSON text; a value already decoded is taken as it is.
  let payload: unknown = payloadJson ?? null;
  if (typeof payloadJson === 'string') {
    if (payloadJson === '') payload = null;
    else {
      try {
        payload = JSON.parse(payloadJson);
      } catch {
        return; // a payload that is not JSON is dropped rather than half-read
      }
    }
  }
  for (const cb of [...set]) {
    try {
      cb(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

Object.defineProperty(window, '__vhBridge', {
  value: Object.freeze({ dispatch }),
  writable: false,
  configurable: false,
});
