// Starts the launcher (directly or through WebKitWebDriver) in a throw-away desktop: temporary XDG folders,
// a recording handler for web addresses and folders, and the stand-in tray host and notification server.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, "../../..");
export const binary = process.env.LAUNCHER_BINARY ?? join(repo, "build/e2e/src/shell/varnholt-launcher");
export const tools = resolve(here, "../tools");
// Debian's Python, which has python3-dbus and python3-gi (a python3 earlier on PATH may not).
export const python = "/usr/bin/python3";
export const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, check, timeoutMs = 15000, everyMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

export function readLines(path) {
  if (!existsSync(path)) return [];
  return readFileSync(path, "utf8").split("\n").filter(Boolean);
}

// A fresh home for one launcher: folders, the recording opener, and the environment to start it with.
export function makeDesktop(extraEnv = {}) {
  const root = mkdtempSync(join(tmpdir(), "vh-e2e-"));
  const dirs = {};
  for (const d of ["config", "data", "cache", "runtime", "data/applications"]) {
    dirs[d] = join(root, d);
    mkdirSync(dirs[d], { recursive: true, mode: 0o700 });
  }
  const openLog = join(root, "opened.log");
  const recorder = join(root, "record-open.sh");
  writeFileSync(recorder, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${openLog}'; done\n`);
  chmodSync(recorder, 0o755);
  writeFileSync(join(dirs["data/applications"], "vh-recorder.desktop"),
    ["[Desktop Entry]", "Type=Application", "Name=Recorder", `Exec=${recorder} %u`, "NoDisplay=true",
     "MimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;", ""].join("\n"));
  writeFileSync(join(dirs.config, "mimeapps.list"),
    ["[Default Applications]", "x-scheme-handler/http=vh-recorder.desktop", "x-scheme-handler/https=vh-recorder.desktop",
     "inode/directory=vh-recorder.desktop", ""].join("\n"));
  const env = {
    ...process.env,
    HOME: root,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    NO_AT_BRIDGE: "1",
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    ...extraEnv,
  };
  return { root, dirs, env, openLog, cleanup: () => rmSync(root, { recursive: true, force: true }) };
}

// The stand-in tray host and notification server on the session bus of this test run.
export async function startDesktopFakes(root, args = []) {
  const log = join(root, "desktop.log");
  const child = spawn(python, [join(tools, "desktop_fakes.py"), log, ...args], { stdio: "inherit" });
  await waitFor("desktop fakes", () => readLines(log).some((l) => JSON.parse(l).kind === "ready"));
  return {
    log,
    entries: () => readLines(log).map((l) => JSON.parse(l)),
    stop: () => new Promise((r) => { child.once("exit", r); child.kill(); }),
  };
}

// The launcher as a user starts it (`program`: another copy of it); `exited` resolves with {code, signal, stderr}.
export function startLauncher(env, program = binary) {
  const child = spawn(program, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  child.stdout.on("data", () => {});
  const exited = new Promise((r) => child.once("exit", (code, signal) => r({ code, signal, stderr })));
  return { child, exited };
}

export async function visibleWindows(name = "Varnholt Launcher") {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", name]);
    return stdout.split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

export async function freePort() {
  return new Promise((resolvePort) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolvePort(port));
    });
  });
}

export async function dbusmenu(...args) {
  const { stdout } = await run(python, [join(tools, "dbusmenu.py"), ...args]);
  return JSON.parse(stdout);
}
