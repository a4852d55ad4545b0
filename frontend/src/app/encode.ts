// Screenshots are sent smaller than the game saves them: fitted inside 1920 by 1080, as WebP, or JPEG where the
// web view cannot write WebP.
import { uploadSize } from '../lib/shots';

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('Не удалось прочитать изображение'));
    img.src = src;
  });
}

/** The Base64 text (no data-address prefix) of the scaled picture. */
export async function encodeScreenshotForUpload(dataUrl: string): Promise<string> {
  const img = await loadImage(dataUrl);
  const w = img.naturalWidth || img.width;
  const h = img.naturalHeight || img.height;
  const size = uploadSize(w, h);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Canvas unavailable');
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(img, 0, 0, size.width, size.height);
  const webpPrefix = 'data:image/webp;base64,';
  const webp = canvas.toDataURL('image/webp', 0.85);
  if (webp.startsWith(webpPrefix)) return webp.slice(webpPrefix.length);
  const jpeg = canvas.toDataURL('image/jpeg', 0.86);
  return jpeg.slice(jpeg.indexOf(',') + 1);
}
