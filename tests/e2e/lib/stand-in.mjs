// A stand-in for back-end commands that a test wants answered its own way, installed in the real page: the
// named commands are answered from a table (after an optional delay), every other one goes to the real back end.
// An entry is {value} or {error}, with `delayMs`; {pick: "filename", values: {...}} answers by one argument.
export const standInScript = `
  const [table] = args;
  // On the prototype: the handler's own script object may be collected and made anew between two calls.
  const proto = Object.getPrototypeOf(window.webkit.messageHandlers.ipc);
  const real = proto.postMessage;
  const standIn = { calls: [], table };
  window.__standIn = standIn;
  proto.postMessage = function (message) {
    const { cmd, args: cmdArgs } = JSON.parse(message);
    const entry = standIn.table[cmd];
    if (!entry) return real.call(this, message);
    standIn.calls.push({ cmd, args: cmdArgs });
    const value = entry.pick ? entry.values[cmdArgs[entry.pick]] : entry.value;
    return new Promise((resolve, reject) =>
      setTimeout(() => ("error" in entry ? reject(new Error(entry.error)) : resolve(JSON.stringify(value ?? null))),
                 entry.delayMs ?? 0));
  };
  return true;`;

export const installStandIn = (session, table) => session.run(standInScript, table);
export const standInCalls = (session, cmd) =>
  session.run(`return window.__standIn.calls.filter((c) => c.cmd === args[0]);`, cmd);

/** Draws a picture in the page (a vertical blend) and gives it as a PNG data address. */
export const drawPicture = (session, width, height, top, bottom) =>
  session.run(`
    const [w, h, a, b] = args;
    const canvas = Object.assign(document.createElement("canvas"), { width: w, height: h });
    const g = canvas.getContext("2d");
    const blend = g.createLinearGradient(0, 0, 0, h);
    blend.addColorStop(0, a);
    blend.addColorStop(1, b);
    g.fillStyle = blend;
    g.fillRect(0, 0, w, h);
    return canvas.toDataURL("image/png");`, width, height, top, bottom);
