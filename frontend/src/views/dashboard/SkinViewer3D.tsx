// The turnable skin figure. Its textures are cut once per skin, cape or model; the canvas is drawn again only
// when the angles or the textures change (and for the few frames of an eased turn), never in an idle loop.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import {
  CAPE_YAW,
  START_PITCH,
  START_YAW,
  dragAngles,
  figureTextures,
  isBackView,
  type Pixels,
  type SkinModel,
  type TexturedBox,
} from '../../lib/skin';
import { prefersReducedMotion } from '../../kit/spring';
import { loadImage } from './images';
import { drawFigure, pixelsOf, placeholderPixels } from './skinCanvas';

const SIZE = 176;
const EASE_MS = 350;

interface ViewState {
  yaw: number;
  pitch: number;
  shownYaw: number;
  shownPitch: number;
  boxes: TexturedBox[] | null;
  frame: number;
  drag: { id: number; x: number; y: number; yaw: number; pitch: number } | null;
  placeholder: Pixels | null | undefined;
}

const given = (url: unknown): url is string => typeof url === 'string' && url !== '';

export function SkinViewer3D(props: { skinUrl: unknown; capeUrl: unknown; model: SkinModel }) {
  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const v = useRef<ViewState>({
    yaw: START_YAW,
    pitch: START_PITCH,
    shownYaw: START_YAW,
    shownPitch: START_PITCH,
    boxes: null,
    frame: 0,
    drag: null,
    placeholder: undefined,
  }).current;
  const [back, setBack] = useState(false);
  const [dragging, setDragging] = useState(false);

  function draw() {
    const canvas = canvasRef.current;
    if (!canvas || !v.boxes) return;
    const dpr = window.devicePixelRatio || 1;
    const px = Math.round(SIZE * dpr);
    if (canvas.width !== px) {
      canvas.width = px;
      canvas.height = px;
    }
    const ctx = canvas.getContext('2d');
    if (ctx) drawFigure(ctx, v.boxes, v.shownYaw, v.shownPitch, SIZE, dpr);
  }

  function show(yaw: number, pitch: number) {
    v.shownYaw = yaw;
    v.shownPitch = pitch;
    draw();
  }

  function turnTo(yaw: number, pitch: number, eased: boolean) {
    v.yaw = yaw;
    v.pitch = pitch;
    const box = boxRef.current;
    if (box) {
      box.dataset.yaw = String(Math.round(yaw * 100) / 100);
      box.dataset.pitch = String(Math.round(pitch * 100) / 100);
    }
    setBack(isBackView(yaw));
    cancelAnimationFrame(v.frame);
    if (!eased || prefersReducedMotion()) {
      show(yaw, pitch);
      return;
    }
    const from = { yaw: v.shownYaw, pitch: v.shownPitch };
    const t0 = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - t0) / EASE_MS);
      const e = 1 - (1 - t) ** 3;
      show(from.yaw + (yaw - from.yaw) * e, from.pitch + (pitch - from.pitch) * e);
      if (t < 1) v.frame = requestAnimationFrame(step);
    };
    v.frame = requestAnimationFrame(step);
  }

  useLayoutEffect(() => {
    turnTo(v.yaw, v.pitch, false);
    return () => cancelAnimationFrame(v.frame);
  }, []);

  // New textures for a new skin, cape or model (started with the draw, not a frame later); the angles stay. A
  // load that ends after a change is dropped.
  useLayoutEffect(() => {
    let live = true;
    const skin = given(props.skinUrl) ? loadImage(props.skinUrl) : null;
    const cape = given(props.capeUrl) ? loadImage(props.capeUrl) : null;
    void Promise.all([skin?.done ?? null, cape?.done ?? null]).then(([skinImg, capeImg]) => {
      if (!live) return;
      let pixels = skinImg ? pixelsOf(skinImg) : null;
      let source = 'skin';
      if (!pixels) {
        if (v.placeholder === undefined) v.placeholder = placeholderPixels();
        pixels = v.placeholder;
        source = 'placeholder';
      }
      if (!pixels) return;
      const capePixels = capeImg ? pixelsOf(capeImg) : null;
      v.boxes = figureTextures(pixels, props.model, capePixels);
      const box = boxRef.current;
      if (box) {
        box.dataset.texture = source;
        box.dataset.cape = capePixels ? 'shown' : 'none';
      }
      draw();
    });
    return () => {
      live = false;
      skin?.cancel();
      cape?.cancel();
    };
  }, [props.skinUrl, props.capeUrl, props.model]);

  const endDrag = (e: PointerEvent) => {
    if (!v.drag || v.drag.id !== e.pointerId) return;
    v.drag = null;
    setDragging(false);
  };

  const onPointerDown = (e: PointerEvent) => {
    if (e.button !== 0 || (e.target as Element).closest('.vh-skin-viewer__cape-button')) return;
    const box = e.currentTarget as HTMLElement;
    try {
      box.setPointerCapture(e.pointerId);
    } catch {
      // a pointer the page cannot capture still drags while it stays over the box
    }
    // A drag that starts during an eased turn starts from where the figure stands now.
    cancelAnimationFrame(v.frame);
    turnTo(v.shownYaw, v.shownPitch, false);
    v.drag = { id: e.pointerId, x: e.clientX, y: e.clientY, yaw: v.shownYaw, pitch: v.shownPitch };
    setDragging(true);
    e.preventDefault();
  };

  const onPointerMove = (e: PointerEvent) => {
    const d = v.drag;
    if (!d || d.id !== e.pointerId) return;
    const a = dragAngles(d, e.clientX - d.x, e.clientY - d.y);
    turnTo(a.yaw, a.pitch, false);
  };

  return (
    <div
      ref={boxRef}
      class={dragging ? 'vh-skin-viewer vh-skin-viewer--dragging' : 'vh-skin-viewer'}
      title="Потяните мышкой, чтобы повернуть персонажа"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onLostPointerCapture={endDrag}
    >
      <div class="vh-skin-viewer__figure">
        <canvas ref={canvasRef} class="vh-skin-viewer__canvas" width={SIZE} height={SIZE} role="img" aria-label="Скин игрока" />
      </div>
      <span class="vh-skin-viewer__hint">3D · вращайте мышкой</span>
      {given(props.capeUrl) ? (
        <button
          type="button"
          class="vh-skin-viewer__cape-button"
          onClick={() => turnTo(back ? START_YAW : CAPE_YAW, START_PITCH, true)}
        >
          {back ? 'Спереди' : 'Плащ'}
        </button>
      ) : null}
    </div>
  );
}
