// Received newsletters look in the reader as they were sent: each is shown in
// the reader and, as the reference, in a bare sandboxed frame of the same size
// carrying the reader's own style sheet and card around the template as it
// arrived, and the two pictures are compared in blocks of 16 px, at the width
// of a desktop and of a phone. A template of full height keeps its frame as
// tall as its content once its pictures have loaded. Messages of one feature
// each, whose rules a browser applies to the sender's elements only, are
// compared the same way with a frame that holds the message alone: no box of
// the reader's own between its body and its content.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { deliver, mailboxOf, MESSAGE_FRAME, messageFrame } from './helpers';
import { features } from '../../corpora/features';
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
  for (const feature of features) ids.set(feature.name, await deliver(app, mailbox, { subject: feature.name, html: feature.html, text: feature.name }));
  ids.set(AIMED_AT_THE_CARD, await deliver(app, mailbox, { subject: AIMED_AT_THE_CARD, html: aimedAtTheCard, text: AIMED_AT_THE_CARD }));
}, 120_000);

afterAll(async () => {
  await app?.close();
});

// Rules that name whatever could stand between the body and the content, the
// strongest way a style sheet can, around content wider than a phone.
const AIMED_AT_THE_CARD = 'Rules aimed at the card';
const aimedAtTheCard =
  '<html><head><style>' +
  'body > *, quorvelle-card, :not(:defined), [style], body > :first-child { display: inline !important; position: absolute !important; ' +
  'background: red !important; padding: 0 !important; margin: 40px !important; border-radius: 0 !important; overflow: hidden !important; ' +
  'height: 10px !important; max-width: 50px !important; opacity: 0.2 !important; }' +
  '@layer sender { body > * { background: red !important; padding: 0 !important; overflow: clip !important; } }' +
  'body > *::before { content: "injected" !important; } .wide { width: 1200px; }' +
  '</style></head><body><div class="wide">a box wider than the reader</div><p>after the box</p></body></html>';

interface Shown {
  width: number;
  height: number;
  sheet: string;
  /** The reader's card as its start and end tags. */
  card: [string, string];
  /** The card's padding, as computed. */
  padding: string;
  /** The colour of the pane under the frame, which shows through the message's transparent body. */
  under: string;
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

async function showInReader(page: Page, name: string, viewport: { width: number; height: number }): Promise<Shown> {
  await page.setViewportSize(viewport);
  await page.goto(`${app.web.url}/mail/inbox/${ids.get(name)!}`);
  await page.locator('[data-slot="message"]').waitFor();
  let height = await settledHeight(page);
  // Tall enough for the whole frame to be on screen at once, above the reply bar of a phone.
  const top = await page.locator(MESSAGE_FRAME).evaluate((element) => element.getBoundingClientRect().top);
  await page.setViewportSize({ width: viewport.width, height: Math.ceil(top + height + 200) });
  height = await settledHeight(page);
  const box = (await page.locator(MESSAGE_FRAME).boundingBox())!;
  const frame = await messageFrame(page);
  const sheet = await frame.evaluate(() => document.head.querySelector('style')?.textContent ?? '');
  const { card, padding } = await frame.evaluate(() => {
    const element = document.querySelector('body > quorvelle-card')!;
    const [start, end] = (element.cloneNode(false) as Element).outerHTML.split('></');
    return { card: [`${start}>`, `</${end}`] as [string, string], padding: getComputedStyle(element).padding };
  });
  const under = await page.locator(MESSAGE_FRAME).evaluate((element) => {
    for (let at: Element | null = element.parentElement; at !== null; at = at.parentElement) {
      const colour = getComputedStyle(at).backgroundColor;
      if (colour !== 'rgba(0, 0, 0, 0)' && colour !== 'transparent') return colour;
    }
    return 'rgb(255, 255, 255)';
  });
  const picture = await page.screenshot({ clip: box, animations: 'disabled' });
  return { width: Math.round(box.width), height: Math.round(box.height), sheet, card, padding, under, picture };
}

/**
 * The template as it arrived, its pictures as data addresses, under the reader's style sheet, in a
 * bare sandboxed frame: inside the reader's card, or (`card` null) the body holding the content
 * itself, as a browser shows it.
 */
async function showAsSent(
  letter: Pick<Newsletter, 'html' | 'attachments'>,
  shown: Shown,
  sheet: string,
  card: [string, string] | null,
): Promise<{ picture: Buffer; height: number }> {
  const page = await browser.newPage({ viewport: { width: shown.width, height: shown.height } });
  // Under the frame, the pane the reader's frame shows through.
  await page.setContent(`<!doctype html><html><body style="margin:0;background:${shown.under}"></body></html>`);
  const parts = Object.fromEntries(letter.attachments.map((part) => [part.contentId!, `data:${part.contentType};base64,${part.data}`]));
  await page.evaluate(
    ({ html, sheet, card, parts, width, height }) => {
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
        `<body${attributes}>${card === null ? parsed.body.innerHTML : `${card[0]}${parsed.body.innerHTML}${card[1]}`}</body></html>`;
      document.body.appendChild(frame);
    },
    { html: letter.html, sheet, card, parts, width: shown.width, height: shown.height },
  );
  const frame = page.frames()[1]!;
  await frame.waitForFunction(() => document.readyState === 'complete' && Array.from(document.images).every((image) => image.complete));
  await page.waitForTimeout(200);
  const picture = await page.screenshot({ animations: 'disabled' });
  // How tall the message is at this width, as a browser lays it out.
  const height = await frame.evaluate(() => document.documentElement.getBoundingClientRect().height);
  await page.close();
  return { picture, height };
}

/** QUORVELLE_FIDELITY_SHOTS names a folder to keep both pictures in, for a look by eye. */
async function keepShots(name: string, width: number, reader: Buffer, sent: Buffer): Promise<void> {
  const shots = process.env.QUORVELLE_FIDELITY_SHOTS;
  if (shots === undefined) return;
  const base = join(shots, `${name.replaceAll(' ', '-')}-${width}`);
  await Promise.all([writeFile(`${base}-reader.png`, reader), writeFile(`${base}-sent.png`, sent)]);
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
    const shown = await showInReader(page, letter.name, viewport);
    // The reader's body is transparent so that its pane shows through; with no
    // pane under it, the reference lets the template's own body colour (a
    // `bgcolor`, which any rule of a style sheet overrides) paint as a browser paints it.
    const sheet = shown.sheet.replace(/^(body \{[^}\n]*?) background: transparent;/m, '$1');
    const { picture: sent } = await showAsSent(letter, shown, sheet, shown.card);
    await keepShots(letter.name, viewport.width, shown.picture, sent);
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
      await page.waitForTimeout(1500);
      const frame = await messageFrame(page);
      const later = await page.locator(MESSAGE_FRAME).evaluate((element) => element.getBoundingClientRect().height);
      const content = await frame.evaluate(() => document.querySelector('body > quorvelle-card')!.getBoundingClientRect().bottom);
      expect(later).toBe(height);
      expect(Math.abs(later - Math.ceil(content))).toBeLessThanOrEqual(1);
    },
    60_000,
  );

  it.each(features.map((feature) => [feature.name, feature] as const))('a message with %s looks as sent, the reader\'s card out of its reach', async (_name, feature) => {
    const shown = await showInReader(page, feature.name, viewport);
    // The reader's own look of a message stays (its font, colours and link
    // colour, its body's margin); only the card goes, its spacing given to
    // the root, where no rule of these messages reaches it.
    const sheet = shown.sheet.replace(/^html \{ margin: 0; padding: 0;/m, `html { margin: 0; padding: ${shown.padding};`);
    expect(sheet).not.toBe(shown.sheet);
    const { picture: sent, height } = await showAsSent({ html: feature.html, attachments: [] }, shown, sheet, null);
    await keepShots(feature.name, viewport.width, shown.picture, sent);
    const likeness = await alike(shown.picture, sent);
    expect(likeness.share, `blocks unlike: ${likeness.unlike.join(' ')}`).toBeGreaterThanOrEqual(0.95);
    // The frame shows all of the message: a card cut short would leave the
    // rest hidden in a scroll area of its own, the same in both pictures.
    expect(Math.abs(Math.ceil(height) - shown.height), `the message is ${height} px high, its frame ${shown.height} px`).toBeLessThanOrEqual(1);
  }, 120_000);
});

describe('the reader\'s card in the dark theme', () => {
  it('keeps its white card, spacing and sideways scrolling whatever rule a sender aims at it', async () => {
    const { page } = await app.open({ token, viewport: { width: 390, height: 844 }, colorScheme: 'dark' });
    try {
      await page.goto(`${app.web.url}/mail/inbox/${ids.get(AIMED_AT_THE_CARD)!}`);
      const frame = await messageFrame(page);
      await frame.waitForFunction(() => document.querySelector('body > quorvelle-card p') !== null);
      const card = await frame.evaluate(() => {
        const element = document.querySelector('body > quorvelle-card')!;
        const style = getComputedStyle(element);
        const pick = (names: string[]) => Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
        return {
          style: pick(['display', 'position', 'background-color', 'border-radius', 'padding', 'margin', 'overflow-x', 'opacity', 'max-width']),
          before: getComputedStyle(element, '::before').content,
          text: (element as HTMLElement).innerText,
          scrolls: element.scrollWidth > element.clientWidth + 100,
          height: element.getBoundingClientRect().height,
          documentScrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth,
        };
      });
      expect(card.style).toEqual({
        display: 'block',
        position: 'static',
        'background-color': 'rgb(255, 255, 255)',
        'border-radius': '10px',
        padding: '16px 18px',
        margin: '0px',
        'overflow-x': 'auto',
        opacity: '1',
        'max-width': '100%',
      });
      expect(card.before).toBe('none');
      expect(card.text).not.toContain('injected');
      // Wide content scrolls sideways inside the card, not the document.
      expect([card.scrolls, card.documentScrolls]).toEqual([true, false]);
      expect(card.height).toBeGreaterThan(40);
    } finally {
      await page.context().close();
    }
  }, 60_000);
});
