import { describe, expect, test } from 'vitest';
import { bytesToBase64 } from '../../src/lib/base64';
import {
  apply,
  boxFaces,
  capeCrops,
  cutFace,
  dragAngles,
  faceCrops,
  figureBoxes,
  figureTextures,
  isBackView,
  mul,
  rigMatrix,
  type Pixels,
} from '../../src/lib/skin';

/** An image whose every pixel names its own place: red = x, green = y. */
function coordinateImage(width: number, height: number): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) data.set([x, y, 0, 255], (y * width + x) * 4);
  return { width, height, data };
}
/** The texels of a face as [x, y] pixel places. */
const places = (colors: Array<string | null>) => colors.map((c) => (c ? c.match(/\d+/g)!.slice(0, 2).map(Number) : null));

describe('the skin layout', () => {
  test('a part takes its faces from around its texture block', () => {
    expect(faceCrops(0, 0, 8, 8, 8)).toEqual({
      front: { x: 8, y: 8, w: 8, h: 8, flip: false },
      back: { x: 24, y: 8, w: 8, h: 8, flip: false },
      right: { x: 0, y: 8, w: 8, h: 8, flip: false },
      left: { x: 16, y: 8, w: 8, h: 8, flip: false },
      top: { x: 8, y: 0, w: 8, h: 8, flip: false },
      bottom: { x: 16, y: 0, w: 8, h: 8, flip: false },
    });
    expect(faceCrops(40, 16, 3, 12, 4).back).toEqual({ x: 51, y: 20, w: 3, h: 12, flip: false });
  });

  const byName = (model: 'default' | 'slim', legacy: boolean) => Object.fromEntries(figureBoxes(model, legacy).map((b) => [b.name, b]));

  test('a 64 x 64 skin has left limbs of their own', () => {
    const modern = byName('default', false);
    expect(modern.leftArm.crops.front).toEqual({ x: 36, y: 52, w: 4, h: 12, flip: false });
    expect(modern.leftArm.crops.right).toEqual({ x: 32, y: 52, w: 4, h: 12, flip: false });
    expect(modern.leftArm.crops.left).toEqual({ x: 40, y: 52, w: 4, h: 12, flip: false });
    expect(modern.leftLeg.crops.front).toEqual({ x: 20, y: 52, w: 4, h: 12, flip: false });
  });

  // A left limb's "right" face is the side towards the body, its "left" face the outer side; on a right limb it is
  // the other way round. Mirrored, the outer side must still show the outer side.
  const flipped = (x: number, y: number, w: number, h: number) => ({ x, y, w, h, flip: true });
  test.each([
    {
      limb: 'leftArm', model: 'default',
      faces: { front: flipped(44, 20, 4, 12), back: flipped(52, 20, 4, 12), right: flipped(48, 20, 4, 12), left: flipped(40, 20, 4, 12), top: flipped(44, 16, 4, 4), bottom: flipped(48, 16, 4, 4) },
    },
    {
      limb: 'leftArm', model: 'slim',
      faces: { front: flipped(44, 20, 3, 12), back: flipped(51, 20, 3, 12), right: flipped(47, 20, 4, 12), left: flipped(40, 20, 4, 12), top: flipped(44, 16, 3, 4), bottom: flipped(47, 16, 3, 4) },
    },
    {
      limb: 'leftLeg', model: 'default',
      faces: { front: flipped(4, 20, 4, 12), back: flipped(12, 20, 4, 12), right: flipped(8, 20, 4, 12), left: flipped(0, 20, 4, 12), top: flipped(4, 16, 4, 4), bottom: flipped(8, 16, 4, 4) },
    },
  ] as const)('a 64 x 32 skin: the $limb ($model) wears the right one mirrored, sides crossed', ({ limb, model, faces }) => {
    const boxes = byName(model, true);
    expect(boxes[limb].crops).toEqual(faces);
    const right = boxes[limb === 'leftArm' ? 'rightArm' : 'rightLeg'].crops;
    expect(boxes[limb].crops.left).toEqual({ ...right.right, flip: true });
    expect(boxes[limb].crops.right).toEqual({ ...right.left, flip: true });
  });

  test('the slim model has arms 3 skin pixels (12 px) wide, placed against the torso', () => {
    const slim = byName('slim', false);
    expect(slim.rightArm.size).toEqual([12, 48, 16]);
    expect(slim.rightArm.at).toEqual([-28, -24]);
    expect(slim.leftArm.size).toEqual([12, 48, 16]);
    expect(byName('default', false).rightArm.at).toEqual([-32, -24]);
    expect(slim.hat.size.map((v) => Math.round(v * 10) / 10)).toEqual([35.2, 35.2, 35.2]);
  });

  test('a mirrored crop reads the same rectangle from right to left', () => {
    const img = coordinateImage(64, 32);
    const plain = cutFace(img, { x: 44, y: 20, w: 4, h: 2, flip: false });
    const mirrored = cutFace(img, { x: 44, y: 20, w: 4, h: 2, flip: true });
    expect(places(plain.colors)).toEqual([[44, 20], [45, 20], [46, 20], [47, 20], [44, 21], [45, 21], [46, 21], [47, 21]]);
    expect(places(mirrored.colors)).toEqual([[47, 20], [46, 20], [45, 20], [44, 20], [47, 21], [46, 21], [45, 21], [44, 21]]);
  });

  test('transparent texels and texels outside the image are left out; partly transparent ones keep their alpha', () => {
    const data = new Uint8ClampedArray([255, 0, 0, 0, 0, 255, 0, 128]);
    const t = cutFace({ width: 2, height: 1, data }, { x: 0, y: 0, w: 3, h: 1, flip: false });
    expect(t.colors).toEqual([null, 'rgba(0,255,0,0.502)', null]);
  });

  test('the textures of a 64 x 32 skin give the left arm the right arm mirrored, outer side on the outside', () => {
    const boxes = Object.fromEntries(figureTextures(coordinateImage(64, 32), 'default', null).map((b) => [b.name, b]));
    const right = boxes.rightArm.faces.front;
    const left = boxes.leftArm.faces.front;
    const outerRight = boxes.rightArm.faces.right;
    const outerLeft = boxes.leftArm.faces.left;
    for (let row = 0; row < 12; row++) {
      expect(left.colors.slice(row * 4, row * 4 + 4)).toEqual(right.colors.slice(row * 4, row * 4 + 4).reverse());
      expect(outerLeft.colors.slice(row * 4, row * 4 + 4)).toEqual(outerRight.colors.slice(row * 4, row * 4 + 4).reverse());
    }
    // The outer side of the right arm is the column x = 40..43 of the image.
    expect(places(outerLeft.colors.slice(0, 4))).toEqual([[43, 20], [42, 20], [41, 20], [40, 20]]);
    expect(boxes.cape).toBeUndefined();
  });

  test('the cape scales with its image', () => {
    expect(capeCrops(64, 32).front).toEqual({ x: 1, y: 1, w: 10, h: 16, flip: false });
    expect(capeCrops(128, 64).back).toEqual({ x: 24, y: 2, w: 20, h: 32, flip: false });
    expect(capeCrops(22, 17).left).toEqual({ x: 11, y: 1, w: 1, h: 16, flip: false });
  });
});

describe('turning the figure', () => {
  test.each([
    { dx: 100, dy: 0, yaw: 59, pitch: -7 },
    { dx: -40, dy: 20, yaw: -60, pitch: -14 },
    { dx: 0, dy: 500, yaw: -26, pitch: -28 },
    { dx: 0, dy: -500, yaw: -26, pitch: 22 },
  ])('a drag of ($dx, $dy) px', ({ dx, dy, yaw, pitch }) => {
    const a = dragAngles({ yaw: -26, pitch: -7 }, dx, dy);
    expect(a.yaw).toBeCloseTo(yaw);
    expect(a.pitch).toBeCloseTo(pitch);
  });

  test.each([
    [-26, false],
    [95, false],
    [95.01, true],
    [100, true],
    [180, true],
    [265, false],
    [264.9, true],
    [-100, true],
    [456, true],
    [720, false],
  ])('yaw %f seen from behind: %s', (yaw, back) => {
    expect(isBackView(yaw)).toBe(back);
  });

  test('the front of the head faces the viewer, its back only once turned round', () => {
    const faces = boxFaces(32, 32, 32);
    const towardsViewer = (yaw: number, face: 'front' | 'back') => {
      const m = rigMatrix(yaw, -7);
      const f = faces[face];
      const o = apply(m, f.origin);
      const u = apply(m, [f.origin[0] + f.u[0], f.origin[1] + f.u[1], f.origin[2] + f.u[2]]);
      const v = apply(m, [f.origin[0] + f.v[0], f.origin[1] + f.v[1], f.origin[2] + f.v[2]]);
      return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0]) > 0;
    };
    expect([towardsViewer(-26, 'front'), towardsViewer(-26, 'back')]).toEqual([true, false]);
    expect([towardsViewer(156, 'front'), towardsViewer(156, 'back')]).toEqual([false, true]);
  });

  test('the turn is about the vertical axis, and the tilt comes after it', () => {
    const p = apply(rigMatrix(90, 0), [10, 5, 0]);
    expect(p.map((v) => Math.round(v * 1000) / 1000)).toEqual([0, 5, -10]);
    expect(mul(rigMatrix(0, 0), rigMatrix(0, 0))).toEqual(rigMatrix(0, 0));
  });
});

test('Base64 of a file larger than one slice matches the standard alphabet with padding', () => {
  const bytes = new Uint8Array(70_001).map((_, i) => (i * 7) & 0xff);
  const text = bytesToBase64(bytes);
  expect(text).toMatch(/^[A-Za-z0-9+/]+=*$/);
  expect(Uint8Array.from(atob(text), (c) => c.charCodeAt(0))).toEqual(bytes);
  expect(bytesToBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
});
