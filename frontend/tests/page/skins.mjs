// Skin images made by the tests (nothing committed): a small PNG writer, skins whose every face has a colour of
// its own, and a loopback image host that may or may not let the page read what it serves.
import { createServer } from 'node:http';
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGBA image as PNG bytes; `rgba` is width * height * 4 bytes. */
export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A transparent image with rectangles [x, y, w, h, [r, g, b]] painted in order. */
export function paint(width, height, rects) {
  const rgba = new Uint8Array(width * height * 4);
  for (const [x0, y0, w, h, [r, g, b]] of rects) {
    for (let y = y0; y < y0 + h; y++) {
      for (let x = x0; x < x0 + w; x++) {
        const k = (y * width + x) * 4;
        rgba.set([r, g, b, 255], k);
      }
    }
  }
  return encodePng(width, height, rgba);
}

// The colours the skins below give some faces, as the page's canvas reads them back.
export const COLORS = {
  headFront: [200, 30, 30],
  torsoFront: [30, 160, 60],
  rightArmFront: [30, 60, 200],
  leftArmFront: [230, 200, 20],
  capeOuter: [150, 40, 170],
  rightArmOuter: [240, 120, 20],
  rightArmInner: [20, 200, 200],
  rightLegOuter: [250, 90, 170],
  rightLegInner: [110, 230, 70],
};

/** A classic 64 x 64 skin: base colour per part block, the fronts in their own colours; no hat pixels. */
export function classicSkin(height = 64) {
  const rects = [
    [0, 0, 32, 16, [120, 90, 60]], // head block
    [8, 8, 8, 8, COLORS.headFront],
    [16, 16, 24, 16, [90, 90, 90]], // torso block
    [20, 20, 8, 12, COLORS.torsoFront],
    [40, 16, 16, 16, [60, 60, 120]], // right arm block
    [44, 20, 4, 12, COLORS.rightArmFront],
    [0, 16, 16, 16, [70, 50, 30]], // right leg block
  ];
  if (height > 32) {
    rects.push([32, 48, 16, 16, [120, 110, 40]], [36, 52, 4, 12, COLORS.leftArmFront], [16, 48, 16, 16, [70, 50, 30]]);
  }
  return paint(64, height, rects);
}

/** A 64 x 32 skin whose right limbs' outer and inner sides each have their own colour. */
export function sidedLegacySkin() {
  return paint(64, 32, [
    [0, 0, 32, 16, [120, 90, 60]], // head block
    [16, 16, 24, 16, [90, 90, 90]], // torso block
    [40, 16, 16, 16, [60, 60, 120]], // right arm block
    [40, 20, 4, 12, COLORS.rightArmOuter],
    [48, 20, 4, 12, COLORS.rightArmInner],
    [0, 16, 16, 16, [70, 50, 30]], // right leg block
    [0, 20, 4, 12, COLORS.rightLegOuter],
    [8, 20, 4, 12, COLORS.rightLegInner],
  ]);
}

/** A 64 x 32 cape whose outer side (the texture's front rectangle) has its own colour. */
export function cape() {
  return paint(64, 32, [
    [0, 0, 22, 17, [40, 40, 40]],
    [1, 1, 10, 16, COLORS.capeOuter],
  ]);
}

/** Serves `files` (path → bytes) on 127.0.0.1; paths under /closed/ come without the header that lets pages read them. */
export async function startImageHost(files) {
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    const body = files[path.replace(/^\/closed/, '')];
    if (!body) {
      res.writeHead(404, { 'Access-Control-Allow-Origin': '*' });
      res.end();
      return;
    }
    const headers = { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' };
    if (!path.startsWith('/closed/')) headers['Access-Control-Allow-Origin'] = '*';
    res.writeHead(200, headers);
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, close: () => new Promise((r) => server.close(r)) };
}
