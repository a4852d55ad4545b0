// Drawing the skin figure on a 2D canvas: every texel of every face is projected as its own small quad, faces
// painted from the farthest to the nearest. The page's 3D transforms are not used: WebKitGTK without GPU
// compositing flattens them, and the figure would fall apart.
import {
  FACES,
  PLACEHOLDER_RECTS,
  apply,
  boxFaces,
  mul,
  project,
  rigMatrix,
  type Pixels,
  type TexturedBox,
  type V3,
} from '../../lib/skin';

/** The pixels of a loaded image, or null when the page cannot read them (no canvas, or a tainted one). */
export function pixelsOf(img: CanvasImageSource & { width: number; height: number }): Pixels | null {
  const w = img.width;
  const h = img.height;
  if (!w || !h) return null;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) return null;
  ctx.imageSmoothingEnabled = false;
  try {
    ctx.drawImage(img, 0, 0);
    return ctx.getImageData(0, 0, w, h);
  } catch {
    return null;
  }
}

export function placeholderPixels(): Pixels | null {
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) return null;
  for (const [x, y, w, h, color] of PLACEHOLDER_RECTS) {
    ctx.fillStyle = color;
    ctx.fillRect(x, y, w, h);
  }
  return ctx.getImageData(0, 0, 64, 64);
}

interface FaceDraw {
  /** Whether the face's outer side is turned to the viewer. */
  facing: boolean;
  depth: number;
  grid: Array<[number, number]>;
  cols: number;
  rows: number;
  colors: Array<string | null>;
}

const add = (a: V3, b: V3, s: number, c: V3, t: number): V3 => [
  a[0] + b[0] * s + c[0] * t,
  a[1] + b[1] * s + c[1] * t,
  a[2] + b[2] * s + c[2] * t,
];

// Each texel's corners move out by this much (canvas px), so its edges pass half a pixel beyond its neighbours'
// and their anti-aliased seams let nothing of what lies behind shine through.
const BLEED = 0.8;

/** Draws the figure turned by `yaw` and tilted by `pitch`, centred on a square canvas of `size` CSS px. */
export function drawFigure(ctx: CanvasRenderingContext2D, boxes: readonly TexturedBox[], yaw: number, pitch: number, size: number, dpr: number) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  const rig = rigMatrix(yaw, pitch);
  const faces: FaceDraw[] = [];
  for (const box of boxes) {
    const m = mul(rig, box.place);
    const frames = boxFaces(box.size[0], box.size[1], box.size[2]);
    for (const name of FACES) {
      const tex = box.faces[name];
      if (tex.w === 0 || tex.h === 0 || tex.colors.every((c) => c === null)) continue;
      const f = frames[name];
      const grid: Array<[number, number]> = [];
      for (let j = 0; j <= tex.h; j++) {
        for (let i = 0; i <= tex.w; i++) {
          const p = project(apply(m, add(f.origin, f.u, i / tex.w, f.v, j / tex.h)));
          grid.push([(size / 2 + p[0]) * dpr, (size / 2 + p[1]) * dpr]);
        }
      }
      const depth = apply(m, add(f.origin, f.u, 0.5, f.v, 0.5))[2];
      const [o, eu, ev] = [grid[0], grid[tex.w], grid[tex.h * (tex.w + 1)]];
      const facing = (eu[0] - o[0]) * (ev[1] - o[1]) - (eu[1] - o[1]) * (ev[0] - o[0]) > 0;
      faces.push({ facing, depth, grid, cols: tex.w + 1, rows: tex.h, colors: tex.colors });
    }
  }
  // Faces turned away first (seen only through transparent texels, such as the inside of the hat), then the
  // ones turned to the viewer; each group from the farthest to the nearest.
  faces.sort((a, b) => Number(a.facing) - Number(b.facing) || a.depth - b.depth);
  for (const face of faces) drawFace(ctx, face);
}

function drawFace(ctx: CanvasRenderingContext2D, face: FaceDraw) {
  const w = face.cols - 1;
  for (let j = 0; j < face.rows; j++) {
    for (let i = 0; i < w; i++) {
      const color = face.colors[j * w + i];
      if (color === null) continue;
      const q = [face.grid[j * face.cols + i], face.grid[j * face.cols + i + 1], face.grid[(j + 1) * face.cols + i + 1], face.grid[(j + 1) * face.cols + i]];
      const cx = (q[0][0] + q[1][0] + q[2][0] + q[3][0]) / 4;
      const cy = (q[0][1] + q[1][1] + q[2][1] + q[3][1]) / 4;
      ctx.beginPath();
      for (let k = 0; k < 4; k++) {
        const dx = q[k][0] - cx;
        const dy = q[k][1] - cy;
        const len = Math.hypot(dx, dy) || 1;
        const x = q[k][0] + (dx / len) * BLEED;
        const y = q[k][1] + (dy / len) * BLEED;
        if (k === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      ctx.closePath();
      ctx.fillStyle = color;
      ctx.fill();
    }
  }
}
