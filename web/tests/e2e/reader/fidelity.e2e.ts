// Received newsletters look in the reader as they were sent: each is shown in
// the reader and, as the reference, in a bare sandboxed frame of the same size
// carrying the reader's own style sheet around the template as it arrived, and
// the two pictures are compared in blocks of 16 px, at the width of a desktop
// and of a phone. A template of full height keeps its frame as tall as its
// content once its pictures have loaded.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { deliver, mailboxOf, MESSAGE_FRAME, messageFrame } from './helpers';
import { newsletters, type Newsletter } from './newsletters';

let app: AppHarness;
let token: string;
let browser: Browser;
const ids = new Map<string, string>();

beforeAll(async () => {
  app = await startApp();
  browser = app.browser;
  token = await app.token(DEMO.alice);
  const mailbox = await mailboxOf(app, token);
  for (const letter of newsletters) {
    ids.set(letter.name, await deliver(app, mailbox, { subject: letter.name, html: letter.html, text: letter.name, attachments: letter.attachments }));
  }
}, 120_000);

afterAll(async () => {
  await app?.close();
});

interface Shown {
  width: number;
  height: number;
  sheet: string;
  picture: Buffer;
}

/** Waits until the frame's pictures are in and its height has held for half a second; answers that height. */
async function settledHeight(page: Page): Promise<number> {
  const frame = await messageFrame(page);
  await frame.waitForFunction(() => Array.from(document.images).every((image) => image.complete));
  let last = -1;
  // A frame that keeps growing is answered as it stands after ten seconds; the tests then see it grow.
  for (let stable = 0, round = 0; stable < 5 && round < 100; round += 1) {
    await page.waitForTimeout(100);
    const height = await page.locator(MESSAGE_FRAME).evaluate((element) => element.getBoundingClientRect().height);
    stable = height === last ? stable + 1 : 0;
    last = height;
  }
  return last;
}

async function showInReader(page: Page, letter: Newsletter, viewport: { width: number; height: number }): Promise<Shown> {
  await page.setViewportSize(viewport);
  await page.goto(`${app.web.url}/mail/inbox/${ids.get(letter.name)!}`);
  await page.locator('[data-slot="message"]').waitFor();
  let height = await settledHeight(page);
  // Tall enough for the whole frame to be on screen at once, above the reply bar of a phone.
  const top = await page.locator(MESSAGE_FRAME).evaluate((element) => element.getBoundingClientRect().top);
  await page.setViewportSize({ width: viewport.width, height: Math.ceil(top + height + 200) });
  height = await settledHeight(page);
  const box = (await page.locator(MESSAGE_FRAME).boundingBox())!;
  const frame = await messageFrame(page);
  // The reader's body is transparent so that its pane shows through; with no
  // pane under it, the reference lets the template's own body colour (a
  // `bgcolor`, which any rule of a style sheet overrides) paint as a browser paints it.
  const sheet = (await frame.evaluate(() => document.head.querySelector('style')?.textContent ?? '')).replace(
    /^(body \{[^}\n]*?) background: transparent;/m,
    '$1',
  );
  const picture = await page.screenshot({ clip: box, animations: 'disabled' });
  return { width: Math.round(box.width), height: Math.round(box.height), sheet, picture };
}

/** The template as it arrived, its pictures as data addresses, under the reader's style sheet, in a bare sandboxed frame. */
async function showAsSent(letter: Newsletter, shown: Shown): Promise<Buffer> {
  const page = await browser.newPage({ viewport: { width: shown.width, height: shown.height } });
  await page.setContent('<!doctype html><html><body style="margin:0"></body></html>');
  const parts = Object.fromEntries(letter.attachments.map((part) => [part.contentId!, `data:${part.contentType};base64,${part.data}`]));
  await page.evaluate(
    ({ html, sheet, parts, width, height }) => {
      let sent = html;
      for (const [id, address] of Object.entries(parts)) sent = sent.split(`cid:${id}`).join(address);
      const parsed = new DOMParser().parseFromString(sent, 'text/html');
      const styles = Array.from(parsed.head.querySelectorAll('style'), (style) => style.outerHTML).join('');
      const attributes = Array.from(parsed.body.attributes, (attribute) => ` ${attribute.name}="${attribute.value.replaceAll('"', '&quot;')}"`).join('');
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-same-origin');
      frame.style.cssText = `display:block;border:0;width:${width}px;height:${height}px`;
      frame.srcdoc =
        `<!doctype html><html><head><meta charset="utf-8"><style>${sheet}</style>${styles}</head>` +
        `<body${attributes}><div class="quorvelle-card">${parsed.body.innerHTML}</div></body></html>`;
      document.body.appendChild(frame);
    },
    { html: letter.html, sheet: shown.sheet, parts, width: shown.width, height: shown.height },
  );
  const frame = page.frames()[1]!;
  await frame.waitForFunction(() => document.readyState === 'complete' && Array.from(document.images).every((image) => image.complete));
  // Drawn: the frame after the one that painted the loaded document.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const picture = await page.screenshot({ animations: 'disabled' });
  await page.close();
  return picture;
}

/** The share of 16 px blocks in which no pixel differs by more than two levels in a colour. */
async function alike(one: Buffer, other: Buffer): Promise<{ share: number; unlike: string[] }> {
  const page = await browser.newPage();
  const result = await page.evaluate(
    async ([a, b]) => {
      const pixels = async (base64: string) => {
        const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
        const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d')!;
        context.drawImage(image, 0, 0);
        return { width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data };
      };
      const [x, y] = await Promise.all([pixels(a), pixels(b)]);
      if (x.width !== y.width || x.height !== y.height) return { share: 0, unlike: [`sizes ${x.width}x${x.height} and ${y.width}x${y.height}`] };
      const BLOCK = 16;
      let blocks = 0;
      const unlike: string[] = [];
      for (let top = 0; top < x.height; top += BLOCK) {
        for (let left = 0; left < x.width; left += BLOCK) {
          blocks += 1;
          let same = true;
          for (let row = top; row < Math.min(top + BLOCK, x.height) && same; row += 1) {
            for (let column = left; column < Math.min(left + BLOCK, x.width); column += 1) {
              const at = (row * x.width + column) * 4;
              if (Math.max(Math.abs(x.data[at]! - y.data[at]!), Math.abs(x.data[at + 1]! - y.data[at + 1]!), Math.abs(x.data[at + 2]! - y.data[at + 2]!)) > 2) {
                same = false;
                break;
              }
            }
          }
          if (!same) unlike.push(`${left},${top}`);
        }
      }
      return { share: (blocks - unlike.length) / blocks, unlike: unlike.slice(0, 20) };
    },
    [one.toString('base64'), other.toString('base64')],
  );
  await page.close();
  return result;
}

const WIDTHS = [
  ['desktop', { width: 1400, height: 900 }],
  ['phone', { width: 390, height: 844 }],
] as const;

describe.each(WIDTHS)('newsletters at %s width', (_, viewport) => {
  let page: Page;
  beforeAll(async () => {
    ({ page } = await app.open({ token, viewport }));
  });
  afterAll(async () => {
    await page?.context().close();
  });

  it.each(newsletters.map((letter) => [letter.name, letter] as const))('%s looks as sent', async (_name, letter) => {
    const shown = await showInReader(page, letter, viewport);
    const sent = await showAsSent(letter, shown);
    // QUORVELLE_FIDELITY_SHOTS names a folder to keep both pictures in, for a look by eye.
    const shots = process.env.QUORVELLE_FIDELITY_SHOTS;
    if (shots !== undefined) {
      const base = join(shots, `${letter.name.replaceAll(' ', '-')}-${viewport.width}`);
      await Promise.all([writeFile(`${base}-reader.png`, shown.picture), writeFile(`${base}-sent.png`, sent)]);
    }
    // The engine's anti-aliasing of a rounded, shadowed corner may differ by a few levels from one paint to the
    // next; a lost style, colour, picture or spacing leaves far more blocks unlike.
    const likeness = await alike(shown.picture, sent);
    expect(likeness.share, `blocks unlike: ${likeness.unlike.join(' ')}`).toBeGreaterThanOrEqual(0.995);
  }, 120_000);

  it.each(newsletters.filter((letter) => letter.fullHeight).map((letter) => [letter.name, letter] as const))(
    '%s, of full height, keeps its frame as tall as its content',
    async (_name, letter) => {
      await page.setViewportSize(viewport);
      await page.goto(`${app.web.url}/mail/inbox/${ids.get(letter.name)!}`);
      const height = await settledHeight(page);
      // A moment in which a frame that shrinks or grows later would.
      await page.waitForTimeout(1500);
      const frame = await messageFrame(page);
      const later = await page.locator(MESSAGE_FRAME).evaluate((element) => element.getBoundingClientRect().height);
      const content = await frame.evaluate(() => document.querySelector('body > .quorvelle-card')!.getBoundingClientRect().bottom);
      expect(later).toBe(height);
      expect(Math.abs(later - Math.ceil(content))).toBeLessThanOrEqual(1);
    },
    60_000,
  );
});
