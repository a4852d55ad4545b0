// A small W3C WebDriver client over fetch, for WebKitWebDriver driving our own binary.
import { spawn } from "node:child_process";
import { freePort, waitFor, binary, makeDesktop } from "./harness.mjs";

// `args`: more of the driver's options, e.g. --target=HOST:PORT to drive a launcher that is already running.
export async function startDriver(env, args = []) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1", ...args], { env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => {
    try {
      return (await fetch(`${base}/status`)).ok;
    } catch {
      return false;
    }
  });
  return {
    base,
    pid: driver.pid,  // a launcher the driver starts is its child
    // Once ended (by its own exit or our signal) it is not waited for again.
    stop: () => new Promise((r) => {
      if (driver.exitCode !== null || driver.signalCode !== null) return r();
      driver.once("exit", r);
      driver.kill();
    }),
  };
}

async function call(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json.value)}`);
  return json.value;
}

// A session on a launcher the driver starts (`program`: the launcher, or a wrapper that runs it), or (`attach`)
// on the one its --target names.
export async function newSession(driver, { program = binary, attach = false } = {}) {
  const alwaysMatch = { browserName: "varnholt-launcher" };
  if (!attach) alwaysMatch["webkitgtk:browserOptions"] = { binary: program, args: [] };
  const value = await call(driver.base, "POST", "/session", { capabilities: { alwaysMatch } });
  const id = value.sessionId;
  const path = (p) => `/session/${id}${p}`;
  const elementKey = "element-6066-11e4-a52e-4f735466cecf";
  // The reference of the first element matching `css`.
  const findElement = async (css) =>
    (await call(driver.base, "POST", path("/element"), { using: "css selector", value: css }))[elementKey];
  return {
    id,
    capabilities: value.capabilities,
    url: () => call(driver.base, "GET", path("/url")),
    title: () => call(driver.base, "GET", path("/title")),
    // Runs `body` as an async function in the page with `args`; its return value comes back.
    run: (body, ...args) =>
      call(driver.base, "POST", path("/execute/async"), {
        script: `const done = arguments[arguments.length - 1];
                 (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
                   .then((v) => done({ ok: v }), (e) => done({ thrown: String(e && e.message || e) }));`,
        args,
      }).then((r) => {
        if ("thrown" in r) throw new Error(`page script failed: ${r.thrown}`);
        return r.ok;
      }),
    // Clicks the first element matching `css` as a pointer would (WebDriver's element click, real input events).
    // An element still being shown (the window mapping, the panel's entrance) is not interactable yet: try again
    // for a few seconds, as WebDriver clients' implicit waits do.
    click: async (css) => {
      const end = Date.now() + 5000;
      for (;;) {
        try {
          const element = await findElement(css);
          await call(driver.base, "POST", path(`/element/${element}/click`), {});
          return;
        } catch (e) {
          if (!/not interactable|no such element/.test(String(e.message)) || Date.now() > end) throw e;
          await new Promise((r) => setTimeout(r, 100));
        }
      }
    },
    // Presses the mouse on the middle of the first element matching `css`, moves it by (dx, dy) px and lets go.
    drag: async (css, dx, dy) => {
      const origin = { [elementKey]: await findElement(css) };
      await call(driver.base, "POST", path("/actions"), {
        actions: [{
          type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, origin, x: 0, y: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", duration: 200, origin: "pointer", x: dx, y: dy },
            { type: "pointerUp", button: 0 },
          ],
        }],
      });
      await call(driver.base, "DELETE", path("/actions"));
    },
    screenshot: () => call(driver.base, "GET", path("/screenshot")),
    close: () => call(driver.base, "DELETE", path("")),
  };
}

// In the page: one command through the bridge, answered as {ok: value} or {error, isError}.
export const invokeScript = `
  const [cmdName, cmdArgs] = args_;
  try {
    const text = await window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: cmdName, args: cmdArgs }));
    return { ok: typeof text === "string" ? JSON.parse(text) : { notAString: text } };
  } catch (e) {
    return { error: e.message, isError: e instanceof Error, text: String(e) };
  }`;

export function invoke(session, cmd, args = {}) {
  return session.run(`const args_ = args; ${invokeScript}`, cmd, args);
}

// Resolves once the page has loaded and the bridge answers.
export async function pageReady(session) {
  await waitFor("the page", async () => {
    try {
      return await session.run(`
        if (document.readyState !== "complete") return false;
        await window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: "get_launcher_state", args: {} }));
        return true;`);
    } catch {
      return false;
    }
  });
}

// The launcher on a fresh desktop (`extraEnv` as makeDesktop takes it) under a driver of its own, its page ready.
// close() ends the session and the driver and removes the desktop; a failed start does so itself.
export async function openLauncher(extraEnv = {}) {
  const desktop = makeDesktop(extraEnv);
  const driver = await startDriver(desktop.env);
  let session;
  const close = async () => {
    await session?.close().catch(() => {});
    await driver.stop();
    desktop.cleanup();
  };
  try {
    session = await newSession(driver);
    await pageReady(session);
  } catch (e) {
    await close();
    throw e;
  }
  return { desktop, session, close };
}

// The events the page has received so far (test builds keep them in window.__vhE2eEvents).
export const eventsSeen = (session) => session.run(`return window.__vhE2eEvents ?? [];`);
