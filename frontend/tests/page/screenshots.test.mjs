import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SESSION_OK, eventually, openPanel, openSignedIn, setUp, tearDown } from './harness.mjs';

before(setUp);
after(tearDown);

/** Draws a picture in the page (a vertical blend) and gives it as a PNG data address. */
const picture = (page, width, height, top, bottom) =>
  page.evaluate(([w, h, a, b]) => {
    const canvas = Object.assign(document.createElement('canvas'), { width: w, height: h });
    const g = canvas.getContext('2d');
    const blend = g.createLinearGradient(0, 0, 0, h);
    blend.addColorStop(0, a);
    blend.addColorStop(1, b);
    g.fillStyle = blend;
    g.fillRect(0, 0, w, h);
    return canvas.toDataURL('image/png');
  }, [width, height, top, bottom]);

const shots = (n) => Array.from({ length: n }, (_, i) => ({ filename: `2026-03-0${1 + (i % 2)}_12.00.${String(i).padStart(2, '0')}.png`, sizeBytes: 1000 + i, modifiedAtMs: Date.parse('2026-03-01T09:00:00Z') - i * 60_000 }));
const ITEM = (id, authorName, caption = '') => ({ id, imageUrl: `https://gallery.example/${id}.png`, caption, authorName, createdAt: '2026-03-01T10:00:00Z' });

async function screenshotsPanel(table = {}) {
  const { list_local_screenshots: list, read_local_screenshot: read, ...rest } = table;
  const h = await openSignedIn({ table: { get_gallery: { value: { items: [] } }, ...rest } });
  // The pictures are drawn in the page; the list comes with the way into the panel, so the cards read them.
  const hd = await picture(h.page, 1280, 720, '#f0a030', '#803010');
  const big = await picture(h.page, 4000, 3000, '#4a90d9', '#2e7d32');
  // `read` may name one of the drawn pictures ("hd") or give its own answer.
  await h.set('read_local_screenshot', read ? { value: read.value === 'hd' ? hd : read.value } : { value: big });
  await h.set('list_local_screenshots', list ?? { value: shots(2) });
  await h.page.route('https://gallery.example/**', (route) =>
    route.fulfill({ contentType: 'image/png', body: Buffer.from(hd.split(',')[1], 'base64') }),
  );
  h.panel = await openPanel(h, 'screenshots', h.page.locator('.vh-nav-card--screenshots'));
  /** Size and kind of the picture an upload sent. */
  h.sent = (i = 0) =>
    h.calls('upload_screenshot').then(async (calls) => {
      const { imageBase64, caption, publishToGallery } = calls[i].args;
      const kind = imageBase64.startsWith('UklGR') ? 'webp' : imageBase64.startsWith('/9j/') ? 'jpeg' : 'other';
      const size = await h.page.evaluate(
        ([b64, type]) =>
          new Promise((r) => {
            const img = new Image();
            img.onload = () => r([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => r(null);
            img.src = `data:image/${type};base64,${b64}`;
          }),
        [imageBase64, kind],
      );
      return { kind, size, caption, publishToGallery };
    });
  return h;
}

const toast = (h, text, variant) =>
  eventually(async () => {
    assert.equal(await h.toast().textContent(), text);
    if (variant) assert.match(await h.toast().getAttribute('class'), new RegExp(`vh-toast--${variant}`));
  });
const clipboard = (h) => h.page.evaluate(() => navigator.clipboard.readText());

describe('screenshots panel', () => {
  test('24 shots give 12 cards and the pill 24; each card reads its picture once', async () => {
    const h = await screenshotsPanel({ list_local_screenshots: { value: shots(24) }, get_gallery: { value: { items: [ITEM('g1', 'Alex')] } } });
    await eventually(async () => assert.equal(await h.panel.locator('.vh-local-shot').count(), 12));
    const tabs = h.panel.getByRole('tablist', { name: 'Разделы скриншотов' });
    assert.deepEqual(await tabs.getByRole('tab').allTextContents(), ['Мои (F2)24', 'Галерея баз1']);
    assert.equal(await tabs.getByRole('tab', { selected: true }).textContent(), 'Мои (F2)24');
    await eventually(async () => assert.equal(await h.panel.locator('.vh-local-shot img').count(), 12));
    const reads = (await h.calls('read_local_screenshot')).map((c) => c.args.filename);
    assert.deepEqual(reads, shots(12).map((s) => s.filename));
    assert.equal(await h.panel.locator('.vh-local-shot img').first().getAttribute('alt'), shots(1)[0].filename);
    assert.match(await h.panel.locator('.vh-local-shot .vh-shot-card__date').first().textContent(), /1 .*12:00/);
    await h.close();
  });

  test('empty tabs: the F2 hint with the folder button, and the empty gallery', async () => {
    const h = await screenshotsPanel({ list_local_screenshots: { value: [] } });
    const empty = h.panel.locator('.vh-empty-card');
    await eventually(async () => assert.equal(await empty.locator('.vh-card-title').textContent(), 'Скриншотов пока нет'));
    assert.equal(await empty.locator('p').textContent(),
      'Нажмите F2 в Minecraft — новые снимки появятся здесь автоматически, их можно отправить ссылкой или в «Галерею баз» на сайте');
    assert.equal(await empty.locator('p b').textContent(), 'F2');
    await empty.getByRole('button', { name: 'Открыть папку скриншотов' }).click();
    await eventually(async () => assert.equal(await h.count('open_screenshots_dir'), 1));
    await h.panel.getByRole('tab', { name: 'Галерея баз' }).click();
    assert.equal(await h.panel.locator('.vh-empty-card .vh-card-title').textContent(), 'Галерея сервера пока пуста');
    await h.close();
  });

  test('"Ссылка" sends a 4000x3000 shot as 1440x1080 with the trimmed caption; the link lands on the clipboard', async () => {
    const link = 'https://brightmoor.varnholt.example/s/abc.webp';
    const h = await screenshotsPanel({
      upload_screenshot: { value: { item: { id: 's1', imageUrl: link } } },
      list_local_screenshots: { value: shots(1) },
    });
    const card = h.panel.locator('.vh-local-shot');
    await card.locator('img').waitFor();
    const caption = card.getByPlaceholder('Подпись для галереи (необязательно)');
    assert.equal(await caption.getAttribute('maxlength'), '90');
    await caption.fill('  База у реки  ');
    await card.getByRole('button', { name: 'Ссылка' }).click();
    await toast(h, 'Прямая ссылка на скриншот скопирована', 'success');
    assert.deepEqual(await h.sent(), { kind: 'webp', size: [1440, 1080], caption: 'База у реки', publishToGallery: false });
    assert.equal(await clipboard(h), link);
    assert.equal(await caption.inputValue(), '  База у реки  ', 'the caption stays');
    const reloads = [await h.count('list_local_screenshots'), await h.count('get_gallery')];

    await h.set('upload_screenshot', { value: { item: { id: 's2', imageUrl: `${link}?2` } } });
    await card.getByRole('button', { name: 'В галерею' }).click();
    await toast(h, 'Опубликовано в «Галерее баз» и ссылка скопирована', 'success');
    assert.equal((await h.sent(1)).publishToGallery, true);
    assert.equal(await clipboard(h), `${link}?2`);
    assert.equal(await caption.inputValue(), '');
    await eventually(async () => assert.deepEqual([await h.count('list_local_screenshots'), await h.count('get_gallery')], [reloads[0] + 1, reloads[1] + 1]));
    await h.close();
  });

  test('both buttons wait for the upload; a web view without WebP sends JPEG; a 1280x720 shot keeps its size', async () => {
    const h = await screenshotsPanel({ read_local_screenshot: { value: 'hd' }, upload_screenshot: { defer: true } });
    await h.page.evaluate(() => {
      const real = HTMLCanvasElement.prototype.toDataURL;
      HTMLCanvasElement.prototype.toDataURL = function (type, q) {
        return real.call(this, type === 'image/webp' ? 'image/png' : type, q);
      };
    });
    const card = h.panel.locator('.vh-local-shot').first();
    await card.locator('img').waitFor();
    await card.getByRole('button', { name: 'В галерею' }).click();
    await eventually(async () => assert.equal(await h.pendingOf('upload_screenshot'), 1));
    assert.equal(await card.getByRole('button', { name: 'Ссылка' }).isDisabled(), true);
    assert.equal(await card.locator('.vh-button--loading').count(), 1);
    const other = h.panel.locator('.vh-local-shot').nth(1);
    assert.equal(await other.getByRole('button', { name: 'Ссылка' }).isDisabled(), false, 'another card may upload meanwhile');
    await h.settle('upload_screenshot', { value: { item: { imageUrl: 'https://x.example/1.jpg' } } });
    await toast(h, 'Опубликовано в «Галерее баз» и ссылка скопирована');
    assert.deepEqual(await h.sent(), { kind: 'jpeg', size: [1280, 720], caption: '', publishToGallery: true });
    await h.close();
  });

  test('failures: the service\'s text, a reply without a picture, an unreadable picture, a refused clipboard', async () => {
    const cases = [
      [{ upload_screenshot: { error: 'Сессия Varnholt истекла' } }, {}, 'Ссылка', 'Сессия Varnholt истекла'],
      [{ upload_screenshot: { value: { error: 'Некорректный ответ сервера' } } }, {}, 'В галерею', 'Некорректный ответ сервера'],
      [{ read_local_screenshot: { value: 'data:image/png;base64,AAAA' } }, {}, 'Ссылка', 'Не удалось прочитать изображение'],
      [{ upload_screenshot: { value: { item: { imageUrl: 'https://x.example/1.webp' } } } }, { refuse: true }, 'Ссылка', 'Не удалось скопировать ссылку'],
      [{ upload_screenshot: { value: { item: { imageUrl: 'https://x.example/1.webp' } } } }, { refuse: true }, 'В галерею', 'Опубликовано в «Галерее баз», но скопировать ссылку не удалось'],
    ];
    for (const [table, opts, button, text] of cases) {
      const h = await screenshotsPanel({ list_local_screenshots: { value: shots(1) }, ...table });
      if (opts.refuse)
        await h.page.evaluate(() => {
          const no = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
          Object.assign(navigator.clipboard, { write: no, writeText: no });
          document.execCommand = () => false;
        });
      const card = h.panel.locator('.vh-local-shot');
      await card.locator('img').waitFor();
      await card.getByPlaceholder('Подпись для галереи (необязательно)').fill('подпись');
      await card.getByRole('button', { name: button }).click();
      await toast(h, text, 'error');
      assert.equal(await card.getByRole('button', { name: button }).isDisabled(), false, text);
      await h.close();
    }
  });

  test('gallery: open, copy, and delete where the player may', async () => {
    const items = [ITEM('g1', 'Steve_br', 'Мой замок'), ITEM('g/2?', 'Alex')];
    const h = await screenshotsPanel({ get_gallery: { value: { items } }, delete_gallery_screenshot: { defer: true }, open_external_url: [{ value: null }, { error: 'Некорректная ссылка' }] });
    await h.panel.getByRole('tab', { name: /Галерея баз/ }).click();
    const cards = h.panel.locator('.vh-gallery-card');
    await eventually(async () => assert.equal(await cards.count(), 2));
    assert.equal(await cards.nth(0).locator('.vh-gallery-card__author').textContent(), 'Steve_br');
    assert.equal(await cards.nth(0).locator('.vh-gallery-card__caption').textContent(), 'Мой замок');
    assert.equal(await cards.nth(0).locator('img').getAttribute('alt'), 'Мой замок');
    assert.equal(await cards.nth(1).locator('img').getAttribute('alt'), 'Alex');
    assert.deepEqual([await cards.nth(0).getByRole('button', { name: 'Удалить' }).count(), await cards.nth(1).getByRole('button', { name: 'Удалить' }).count()], [1, 0],
      'only the own entry (letter case aside) may be deleted');

    await cards.nth(1).getByRole('button', { name: 'Скопировать ссылку' }).click();
    await toast(h, 'Ссылка на скриншот скопирована', 'success');
    assert.equal(await clipboard(h), items[1].imageUrl);
    await cards.nth(0).getByTitle('Открыть оригинал в браузере').click();
    await eventually(async () => assert.deepEqual((await h.calls('open_external_url'))[0].args, { url: items[0].imageUrl }));
    await cards.nth(0).getByTitle('Открыть оригинал в браузере').click();
    await toast(h, 'Некорректная ссылка', 'error');

    await cards.nth(0).getByRole('button', { name: 'Удалить' }).click();
    await cards.nth(0).getByRole('button', { name: 'Удалить' }).click();
    await eventually(async () => assert.equal(await cards.nth(0).locator('.vh-spinner').count(), 1));
    assert.equal(await h.count('delete_gallery_screenshot'), 1, 'one deletion at a time');
    const before = await h.count('get_gallery');
    await h.settle('delete_gallery_screenshot', { value: null });
    await toast(h, 'Скриншот удалён из галереи', 'success');
    await eventually(async () => assert.equal(await h.count('get_gallery'), before + 1));
    await h.close();

    const admin = await screenshotsPanel({ get_gallery: { value: { items } }, refresh_mc_session: { value: { ...SESSION_OK, tier: 'admin' } } });
    await admin.panel.getByRole('tab', { name: /Галерея баз/ }).click();
    await eventually(async () => assert.equal(await admin.panel.getByRole('button', { name: 'Удалить' }).count(), 2));
    await admin.close();
  });
});
