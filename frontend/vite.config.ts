import { defineConfig } from 'vitest/config';

// The game server's host is a build value; the page uses it as the default account-service address.
const gameServerHost = process.env.VH_GAME_SERVER_HOST ?? 'brightmoor.varnholt.example';

export default defineConfig({
  base: '/',
  // Preact through plain JSX settings: no framework plugin, no Babel (Vite 8 transforms with Oxc).
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  define: {
    __VH_SERVER_WEB_URL__: JSON.stringify(`https://${gameServerHost}`),
  },
  build: {
    outDir: 'dist',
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
