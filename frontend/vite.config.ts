import { defineConfig } from 'vitest/config';

// The game server's host is a build value; the page uses it as the default account-service address. The native
// build passes its own value (LAUNCHER_GAME_SERVER_HOST), its output folder and a cache of its own, so build folders
// never share a Vite lock; a plain `npm run build` (the page tests) writes dist/.
const gameServerHost = process.env.VH_GAME_SERVER_HOST ?? 'brightmoor.varnholt.example';
const outDir = process.env.VH_PAGE_OUT_DIR ?? 'dist';
const cacheDir = process.env.VH_VITE_CACHE_DIR ?? 'node_modules/.vite';

export default defineConfig({
  base: '/',
  cacheDir,
  // Preact through plain JSX settings: no framework plugin, no Babel (Vite 8 transforms with Oxc).
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  define: {
    __VH_SERVER_WEB_URL__: JSON.stringify(`https://${gameServerHost}`),
  },
  build: {
    outDir,
    emptyOutDir: true,
    // The logo stays a file of its own: the shell serves assets by path.
    assetsInlineLimit: 0,
    // No inline module-preload helper: the page admits no inline script.
    modulePreload: { polyfill: false },
    target: 'es2020',
  },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
  },
});
