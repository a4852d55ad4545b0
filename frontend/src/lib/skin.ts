// The skin figure without the DOM: which rectangles of the skin image texture which face, the placeholder skin,
// the figure's boxes in 3D, the turn by the pointer, and the projection the canvas draws with.

export type SkinModel = 'default' | 'slim';
export type FaceName = 'front' | 'back' | 'right' | 'left' | 'top' | 'bottom';
export const FACES: readonly FaceName[] = ['front', 'back', 'right', 'left', 'top', 'bottom'];

/** A rectangle of the skin image; `flip` mirrors the crop left to right. */
export interface Crop {
  x: number;
  y: number;
  w: number;
  h: number;
  flip: boolean;
}

/** The face rectangles of a w x h x d part whose texture block starts at (u, v). */
export function faceCrops(u: number, v: number, w: number, h: number, d: number, flip = false): Record<FaceName, Crop> {
  const c = (x: number, y: number, cw: number, ch: number): Crop => ({ x, y, w: cw, h: ch, flip });
  return {
    front: c(u + d, v + d, w, h),
    back: c(u + 2 * d + w, v + d, w, h),
    right: c(u, v + d, d, h),
    left: c(u + d + w, v + d, d, h),
    top: c(u + d, v, w, d),
    bottom: c(u + d + w, v, w, d),
  };
}

/** One box of the figure: its size and corner in screen px (4 per skin pixel) and the crops of its faces. */
export interface BoxSpec {
  name: string;
  at: [number, number];
  size: [number, number, number];
  crops: Record<FaceName, Crop>;
}

export const SKIN_PX = 4;

function part(name: string, at: [number, number], w: number, h: number, d: number, u: number, v: number, drawn = SKIN_PX): BoxSpec {
  return { name, at, size: [w * drawn, h * drawn, d * drawn], crops: faceCrops(u, v, w, h, d) };
}

/**
 * A left limb of a 64 x 32 skin wears its right limb's block mirrored, as the game draws it: every crop flipped,
 * and the two sides crossed, so that the outer side shows the right limb's outer side and the inner the inner.
 */
function mirroredPart(name: string, at: [number, number], w: number, h: number, d: number, u: number, v: number): BoxSpec {
  const crops = faceCrops(u, v, w, h, d, true);
  return { ...part(name, at, w, h, d, u, v), crops: { ...crops, right: crops.left, left: crops.right } };
}

/** A 64 x 32 skin (32 px high or less) has no blocks of its own for the left limbs. */
export function isLegacySkin(height: number): boolean {
  return height <= 32;
}

export function figureBoxes(model: SkinModel, legacy: boolean): BoxSpec[] {
  const a = model === 'slim' ? 3 : 4;
  return [
    part('head', [-16, -56], 8, 8, 8, 0, 0),
    part('torso', [-16, -24], 8, 12, 4, 16, 16),
    part('rightArm', [-16 - 4 * a, -24], a, 12, 4, 40, 16),
    legacy ? mirroredPart('leftArm', [16, -24], a, 12, 4, 40, 16) : part('leftArm', [16, -24], a, 12, 4, 32, 48),
    part('rightLeg', [-16, 24], 4, 12, 4, 0, 16),
    legacy ? mirroredPart('leftLeg', [0, 24], 4, 12, 4, 0, 16) : part('leftLeg', [0, 24], 4, 12, 4, 16, 48),
    // The hat layer, a little larger than the head; the other overlay layers are not drawn.
    part('hat', [-17.6, -57.6], 8, 8, 8, 32, 0, 4.4),
  ];
}

/** The cape's faces; capes come in several resolutions, so its rectangles scale with the image. */
export function capeCrops(width: number, height: number): Record<FaceName, Crop> {
  const rx = width >= 64 ? width / 64 : 1;
  const ry = height >= 32 ? height / 32 : 1;
  const c = (x: number, y: number, w: number, h: number): Crop => ({ x: x * rx, y: y * ry, w: w * rx, h: h * ry, flip: false });
  return {
    front: c(1, 1, 10, 16),
    back: c(12, 1, 10, 16),
    right: c(0, 1, 1, 16),
    left: c(11, 1, 1, 16),
    top: c(1, 0, 10, 1),
    bottom: c(11, 0, 10, 1),
  };
}

export const CAPE_SIZE: [number, number, number] = [40, 64, 4];

/** The placeholder skin's rectangles (x, y, w, h, colour), filled in this order on a transparent 64 x 64 image. */
export const PLACEHOLDER_RECTS: ReadonlyArray<readonly [number, number, number, number, string]> = [
  [0, 0, 32, 16, '#b68562'],
  [8, 0, 8, 8, '#3b2616'],
  [0, 8, 8, 3, '#3b2616'],
  [16, 8, 8, 3, '#3b2616'],
  [24, 8, 8, 6, '#3b2616'],
  [8, 8, 8, 2, '#3b2616'],
  [9, 11, 2, 1, '#ffffff'],
  [10, 11, 1, 1, '#3f46a8'],
  [13, 11, 2, 1, '#ffffff'],
  [13, 11, 1, 1, '#3f46a8'],
  [11, 12, 2, 1, '#9a6c4f'],
  [10, 14, 4, 2, '#5b3b24'],
  [11, 13, 2, 1, '#5b3b24'],
  [16, 16, 24, 16, '#1f949a'],
  [20, 20, 8, 12, '#24a3a9'],
  [22, 20, 4, 2, '#b68562'],
  [40, 16, 16, 16, '#b68562'],
  [40, 20, 16, 4, '#24a3a9'],
  [32, 48, 16, 16, '#b68562'],
  [32, 52, 16, 4, '#24a3a9'],
  [0, 16, 16, 16, '#39448e'],
  [0, 30, 16, 2, '#4a4a52'],
  [16, 48, 16, 16, '#39448e'],
  [16, 62, 16, 2, '#4a4a52'],
];

// ---- textures: each face cut once into its texels ----

/** The pixels of an image, as a canvas answers them (RGBA, row by row). */
export interface Pixels {
  width: number;
  height: number;
  data: ArrayLike<number>;
}

/** A face's texels, row by row; a colour text per texel, null where it is fully transparent. */
export interface Texels {
  w: number;
  h: number;
  colors: Array<string | null>;
}

/** Cuts one crop out of the image in image pixels as they stand; outside the image counts as transparent. */
export function cutFace(img: Pixels, crop: Crop): Texels {
  const w = Math.max(0, Math.round(crop.w));
  const h = Math.max(0, Math.round(crop.h));
  const colors: Array<string | null> = new Array(w * h).fill(null);
  for (let j = 0; j < h; j++) {
    for (let i = 0; i < w; i++) {
      const sx = Math.floor(crop.x) + (crop.flip ? w - 1 - i : i);
      const sy = Math.floor(crop.y) + j;
      if (sx < 0 || sy < 0 || sx >= img.width || sy >= img.height) continue;
      const k = (sy * img.width + sx) * 4;
      const alpha = img.data[k + 3];
      if (alpha === 0) continue;
      const rgb = `${img.data[k]},${img.data[k + 1]},${img.data[k + 2]}`;
      colors[j * w + i] = alpha === 255 ? `rgb(${rgb})` : `rgba(${rgb},${(alpha / 255).toFixed(3)})`;
    }
  }
  return { w, h, colors };
}

export interface TexturedBox {
  name: string;
  /** Places the box's own coordinates (corner at 0, depth centred on 0) in the figure. */
  place: Mat;
  size: [number, number, number];
  faces: Record<FaceName, Texels>;
}

function cutAll(img: Pixels, crops: Record<FaceName, Crop>): Record<FaceName, Texels> {
  const out = {} as Record<FaceName, Texels>;
  for (const f of FACES) out[f] = cutFace(img, crops[f]);
  return out;
}

export function figureTextures(skin: Pixels, model: SkinModel, cape: Pixels | null): TexturedBox[] {
  const boxes = figureBoxes(model, isLegacySkin(skin.height)).map((b) => ({
    name: b.name,
    place: translate(b.at[0], b.at[1], 0),
    size: b.size,
    faces: cutAll(skin, b.crops),
  }));
  if (cape) {
    // The cape hangs from the top of the back and leans 11 degrees away from it, its outer side (the texture's
    // front) facing backwards as in the game.
    const place = mul(translate(-20, -23, -10), mul(mul(translate(20, 0, 0), rotY(180)), mul(rotX(11), translate(-20, 0, 0))));
    boxes.push({ name: 'cape', place, size: CAPE_SIZE, faces: cutAll(cape, capeCrops(cape.width, cape.height)) });
  }
  return boxes;
}

// ---- turning ----

export const START_YAW = -26;
export const START_PITCH = -7;
export const CAPE_YAW = 156;
export const PITCH_MIN = -28;
export const PITCH_MAX = 22;

export function dragAngles(start: { yaw: number; pitch: number }, dx: number, dy: number): { yaw: number; pitch: number } {
  const pitch = Math.min(PITCH_MAX, Math.max(PITCH_MIN, start.pitch - 0.35 * dy));
  return { yaw: start.yaw + 0.85 * dx, pitch };
}

/** Seen from behind: the turn, brought into 0..360, lies strictly between 95 and 265 degrees. */
export function isBackView(yaw: number): boolean {
  const y = ((yaw % 360) + 360) % 360;
  return y > 95 && y < 265;
}

// ---- 3D: affine matrices (3 x 4, row-major) with the page's axes: x right, y down, z towards the viewer ----

export type Mat = readonly [number, number, number, number, number, number, number, number, number, number, number, number];
export type V3 = readonly [number, number, number];

export function translate(x: number, y: number, z: number): Mat {
  return [1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z];
}

const rad = (deg: number) => (deg * Math.PI) / 180;

/** Rotations as the page's transforms define them (rotateX, rotateY). */
export function rotX(deg: number): Mat {
  const c = Math.cos(rad(deg));
  const s = Math.sin(rad(deg));
  return [1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0];
}
export function rotY(deg: number): Mat {
  const c = Math.cos(rad(deg));
  const s = Math.sin(rad(deg));
  return [c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0];
}

export function mul(a: Mat, b: Mat): Mat {
  const r: number[] = [];
  for (let i = 0; i < 3; i++) {
    for (let j = 0; j < 4; j++) {
      let v = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
      if (j === 3) v += a[i * 4 + 3];
      r.push(v);
    }
  }
  return r as unknown as Mat;
}

export function apply(m: Mat, p: V3): V3 {
  return [
    m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3],
    m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
    m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11],
  ];
}

/** The figure's turn: the tilt applied after the turn about its own vertical axis. */
export function rigMatrix(yaw: number, pitch: number): Mat {
  return mul(rotX(pitch), rotY(yaw));
}

/** A face as a corner and its two edges, with the texture's left-to-right and top-to-bottom along them. */
export interface FaceFrame {
  origin: V3;
  u: V3;
  v: V3;
}

/** The six faces of a box whose corner is at the origin and whose depth is centred on z = 0. */
export function boxFaces(w: number, h: number, d: number): Record<FaceName, FaceFrame> {
  const z = d / 2;
  return {
    front: { origin: [0, 0, z], u: [w, 0, 0], v: [0, h, 0] },
    back: { origin: [w, 0, -z], u: [-w, 0, 0], v: [0, h, 0] },
    right: { origin: [0, 0, -z], u: [0, 0, d], v: [0, h, 0] },
    left: { origin: [w, 0, z], u: [0, 0, -d], v: [0, h, 0] },
    top: { origin: [0, 0, -z], u: [w, 0, 0], v: [0, 0, d] },
    bottom: { origin: [0, h, z], u: [w, 0, 0], v: [0, 0, -d] },
  };
}

export const PERSPECTIVE = 520;

/** Screen position relative to the scene's centre, with the page's perspective of 520 px. */
export function project(p: V3): [number, number] {
  const s = PERSPECTIVE / (PERSPECTIVE - p[2]);
  return [p[0] * s, p[1] * s];
}
