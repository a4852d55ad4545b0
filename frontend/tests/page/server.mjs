// A tiny static server for the built page, with the content-security policy the native shell sends.
import { createHash, randomBytes } from 'node:crypto';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

const TYPES = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export const NONCE_PLACEHOLDER = '__VH_CSP_NONCE__';

/** The page's policy: the six configured directives, the style nonce and the script bundle's hash. */
export function policyFor(nonce, scriptHash) {
  return [
    "default-src 'self'",
    'connect-src ipc: http://ipc.localhost https: http:',
    "img-src 'self' data: https: http:",
    `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`,
    "font-src 'self' data:",
    "object-src 'none'",
    `script-src 'self' 'sha256-${scriptHash}'`,
  ].join('; ');
}

export async function startServer(distDir) {
  const indexPath = join(distDir, 'index.html');
  if (!existsSync(indexPath)) throw new Error(`no built page at ${indexPath}: run npm run build first`);
  const index = readFileSync(indexPath, 'utf8');
  const script = index.match(/<script type="module" crossorigin src="([^"]+)"/);
  if (!script) throw new Error('the page has no module script');
  const bundle = readFileSync(join(distDir, script[1]));
  const scriptHash = createHash('sha256').update(bundle).digest('base64');

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    let path = decodeURIComponent(url.pathname).replace(/\/$/, '');
    const file = normalize(join(distDir, path));
    if (path !== '' && file.startsWith(distDir) && existsSync(file) && statSync(file).isFile() && !file.endsWith('.html')) {
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'X-Content-Type-Options': 'nosniff' });
      res.end(readFileSync(file));
      return;
    }
    // Any other path is the page, as in the shell.
    const nonce = randomBytes(16).toString('base64');
    const html = index.split(NONCE_PLACEHOLDER).join(nonce);
    res.writeHead(200, {
      'Content-Type': 'text/html; charset=utf-8',
      'Content-Security-Policy': policyFor(nonce, scriptHash),
      'X-Content-Type-Options': 'nosniff',
    });
    res.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}
