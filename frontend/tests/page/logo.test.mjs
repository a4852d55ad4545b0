import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { frontendDir, openPage, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

test('the header and the sign-in card show the 256x256 RGBA PNG logo of the built page', async () => {
  const h = await openPage();
  await h.page.locator('.vh-login').waitFor();
  const logos = await h.page.locator('img[alt="Varnholt"]').evaluateAll((imgs) =>
    imgs.map((img) => ({ path: new URL(img.src).pathname, width: img.naturalWidth, height: img.naturalHeight })),
  );
  assert.equal(logos.length, 2);
  for (const logo of logos) {
    assert.match(logo.path, /^\/assets\/logo-[\w-]+\.png$/);
    assert.deepEqual([logo.width, logo.height], [256, 256]);
  }
  const png = readFileSync(join(frontendDir, 'dist', logos[0].path));
  assert.equal(png.toString('latin1', 12, 16), 'IHDR');
  // Bit depth 8, colour type 6: eight-bit RGBA.
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [256, 256, 8, 6]);
  await h.close();
});
