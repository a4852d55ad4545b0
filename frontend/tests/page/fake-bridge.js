// The stand-in for the native bridge, run in the page before its own scripts. Commands answer from a scripted
// table; every call is recorded with the page's (fake) clock time; a test may defer an answer and settle it later.
(config) => {
  const table = Object.assign({}, config.table || {});
  const calls = [];
  const pending = [];
  const csp = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    csp.push({ directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample });
  });
  function answer(cmd, args) {
    let entry = table[cmd];
    if (Array.isArray(entry)) entry = entry.length > 1 ? entry.shift() : entry[0];
    if (entry === undefined) entry = { value: null };
    if (entry.defer) {
      return new Promise((resolve, reject) => pending.push({ cmd, args, resolve, reject }));
    }
    if ('error' in entry) return Promise.reject(new Error(entry.error));
    return Promise.resolve(JSON.stringify(entry.value === undefined ? null : entry.value));
  }
  const fake = {
    calls,
    csp,
    pending,
    set(cmd, entry) {
      table[cmd] = entry;
    },
    names() {
      return calls.map((c) => c.cmd);
    },
    count(cmd) {
      return calls.filter((c) => c.cmd === cmd).length;
    },
    settle(cmd, outcome) {
      const i = pending.findIndex((p) => p.cmd === cmd);
      if (i < 0) throw new Error(`no deferred call of ${cmd}`);
      const [p] = pending.splice(i, 1);
      if (outcome && 'error' in outcome) p.reject(new Error(outcome.error));
      else p.resolve(JSON.stringify(outcome ? outcome.value ?? null : null));
      return true;
    },
    emit(name, payload) {
      window.__vhBridge.dispatch(name, payload === undefined ? null : JSON.stringify(payload));
    },
  };
  Object.defineProperty(window, '__fake', { value: fake });
  Object.defineProperty(window, 'webkit', {
    value: {
      messageHandlers: {
        ipc: {
          postMessage(message) {
            const { cmd, args } = JSON.parse(message);
            calls.push({ cmd, args, t: Date.now() });
            return answer(cmd, args);
          },
        },
      },
    },
  });
  if (config.platform !== undefined) {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => config.platform });
  }
  if (config.userAgent !== undefined) {
    Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => config.userAgent });
  }
};
