// Skin and cape images from the account service: loaded cross-origin without credentials, so the page may read
// their pixels; a host that does not allow that simply fails the load.

/** Only web addresses are loaded; anything else is treated as an image that cannot be loaded. */
export function isWebImageUrl(url: unknown): url is string {
  return typeof url === 'string' && /^https?:\/\//i.test(url);
}

/** Loads an image; the promise answers null when it cannot be loaded. `cancel` drops a load still running. */
export function loadImage(url: unknown): { done: Promise<HTMLImageElement | null>; cancel: () => void } {
  if (!isWebImageUrl(url)) return { done: Promise.resolve(null), cancel: () => {} };
  const img = new Image();
  img.crossOrigin = 'anonymous';
  img.decoding = 'async';
  let settle: (v: HTMLImageElement | null) => void = () => {};
  const done = new Promise<HTMLImageElement | null>((resolve) => {
    settle = resolve;
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
  });
  img.src = url;
  return {
    done,
    cancel: () => {
      img.onload = img.onerror = null;
      settle(null);
    },
  };
}
