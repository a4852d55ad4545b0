// A stand-in for the chat-app client's local IPC socket: answers the handshake with READY and each command with
// a reply carrying its nonce, and records every frame (opcode, parsed payload, connection number).
import { createServer } from "node:net";

const READY = {
  cmd: "DISPATCH",
  data: { v: 1, config: { environment: "production" }, user: { id: "1", username: "stand-in" } },
  evt: "READY",
  nonce: null,
};

function encode(opcode, value) {
  const payload = Buffer.from(JSON.stringify(value), "utf8");
  const head = Buffer.alloc(8);
  head.writeUInt32LE(opcode, 0);
  head.writeUInt32LE(payload.length, 4);
  return Buffer.concat([head, payload]);
}

export async function startIpcFake(path) {
  const frames = [];
  const closed = new Set();
  const sockets = new Set();
  let connections = 0;
  const server = createServer((socket) => {
    const id = connections++;
    sockets.add(socket);
    let pending = Buffer.alloc(0);
    socket.on("data", (data) => {
      pending = Buffer.concat([pending, data]);
      while (pending.length >= 8) {
        const opcode = pending.readUInt32LE(0);
        const length = pending.readUInt32LE(4);
        if (pending.length < 8 + length) break;
        const payload = JSON.parse(pending.subarray(8, 8 + length).toString("utf8"));
        pending = pending.subarray(8 + length);
        frames.push({ connection: id, opcode, payload });
        socket.write(opcode === 0 ? encode(1, READY) : encode(1, { cmd: payload.cmd, data: null, evt: null, nonce: payload.nonce }));
      }
    });
    socket.on("close", () => { closed.add(id); sockets.delete(socket); });
    socket.on("error", () => {});
  });
  await new Promise((resolve, reject) => server.once("error", reject).listen(path, resolve));
  return {
    frames,
    closed,
    stop: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(resolve); }),
  };
}
