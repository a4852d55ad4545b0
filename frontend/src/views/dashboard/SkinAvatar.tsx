// A player's face from the skin: the face square with the hat layer over it, drawn once per loaded image.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { IconPerson } from '../../kit/icons';
import { loadImage } from './images';

export function SkinAvatar(props: { url: unknown; size?: 'md' | 'sm' }) {
  const size = props.size ?? 'md';
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [loaded, setLoaded] = useState(false);

  // Started with the draw, not a frame later.
  useLayoutEffect(() => {
    setLoaded(false);
    const load = loadImage(props.url);
    let live = true;
    void load.done.then((img) => {
      const ctx = canvasRef.current?.getContext('2d');
      if (!live || !img || !ctx) return;
      ctx.clearRect(0, 0, 32, 32);
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(img, 8, 8, 8, 8, 0, 0, 32, 32);
      if (img.width >= 64 && img.height >= 32) ctx.drawImage(img, 40, 8, 8, 8, 0, 0, 32, 32);
      setLoaded(true);
    });
    return () => {
      live = false;
      load.cancel();
    };
  }, [props.url]);

  return (
    <span class={`vh-avatar vh-avatar--${size}${loaded ? ' vh-avatar--loaded' : ''}`}>
      <canvas ref={canvasRef} class="vh-avatar__face" width={32} height={32} aria-hidden="true" />
      {loaded ? null : <IconPerson size={size === 'sm' ? 14 : 22} class="vh-avatar__icon" />}
    </span>
  );
}
