// Stand-in page until the real one is built: shows the launcher state and every event it receives.
const listeners = new Map();

window.__vhBridge = {
  dispatch(name, payloadText) {
    let payload;
    try { payload = JSON.parse(payloadText); } catch { payload = payloadText; }
    const item = document.createElement("li");
    item.textContent = `${name}: ${JSON.stringify(payload)}`;
    document.getElementById("events").append(item);
    for (const cb of listeners.get(name) ?? []) cb(payload);
  },
};

async function invoke(cmd, args = {}) {
  try {
    return JSON.parse(await window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd, args })));
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
}
window.__vhInvoke = invoke;

document.getElementById("origin").textContent = `${location.href} · secure=${window.isSecureContext}`;
const out = document.getElementById("state");
try {
  const state = await invoke("get_launcher_state");
  out.textContent = JSON.stringify(state, null, 2);
} catch (text) {
  out.textContent = text;
  out.classList.add("error");
}
// The window is hidden until asked for; frames start once it shows.
setTimeout(() => invoke("show_main_window").catch(() => {}), 50);
requestAnimationFrame(() => requestAnimationFrame(() => { window.__vhFirstPaint = performance.now(); }));
