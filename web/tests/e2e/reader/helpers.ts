// Shared pieces of the reader's browser tests: a loopback server standing in
// for every remote host, delivery of a message with given content, and the
// message frame of the reader.
import http from 'node:http';
import zlib from 'node:zlib';
import type { AddressInfo } from 'node:net';
import type { CDPSession, Frame, Page } from 'playwright-core';
import type { AppHarness } from '../support/service';

export interface RemoteHost {
  url: string;
  /** Paths requested so far, in order. */
  hits: string[];
  close(): Promise<void>;
}

// A 1×1 transparent GIF, so image requests get a real image back.
const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');

export async function startRemoteHost(): Promise<RemoteHost> {
  const hits: string[] = [];
  const server = http.createServer((request, response) => {
    hits.push(request.url ?? '');
    if ((request.url ?? '').startsWith('/img/')) {
      response.writeHead(200, { 'Content-Type': 'image/gif' });
      response.end(GIF);
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end('<!doctype html><title>remote</title><script>parent.__pwned = 1</script>');
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    hits,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export interface DeliveredAttachment {
  filename: string;
  contentType: string;
  /** The bytes in base64. */
  data: string;
  inline?: boolean;
  contentId?: string;
}

export interface Delivery {
  html?: string;
  text?: string;
  subject?: string;
  threadId?: string;
  attachments?: DeliveredAttachment[];
}

export async function mailboxOf(app: AppHarness, token: string): Promise<string> {
  const accounts = await app.rest<Array<{ email: string }>>(token, '/mail/accounts');
  return accounts[0]!.email;
}

/** Lets a message arrive in the mailbox's inbox; answers its id. */
export async function deliver(app: AppHarness, to: string, delivery: Delivery): Promise<string> {
  const summary = (await app.control('deliver', { to, notify: false, subject: 'Test', text: '', ...delivery })) as { id: string };
  return summary.id;
}

/**
 * Delivers `count` letters titled "<label> <n>", each with a paragraph of text and an
 * inline image of `side` pixels, and gives their ids newest first, as the list shows them.
 */
export async function deliverWithInlineImages(
  app: AppHarness,
  to: string,
  { label, count, side, paragraph }: { label: string; count: number; side: number; paragraph: string },
): Promise<string[]> {
  const contentId = `logo@${label.toLowerCase()}`;
  const ids: string[] = [];
  for (let index = 0; index < count; index += 1) {
    ids.push(
      await deliver(app, to, {
        subject: `${label} ${index}`,
        html: `<h2>${label} ${index}</h2><p>${paragraph}</p><img src="cid:${contentId}" alt="logo">`,
        attachments: [
          { filename: 'logo.png', contentType: 'image/png', data: pngOfSize(side, side), inline: true, contentId },
        ],
      }),
    );
  }
  return ids.reverse();
}

/** Counts the object URLs the page holds in `window.__liveObjectUrls`; install it before the application starts. */
export const COUNT_OBJECT_URLS = `(() => {
  const live = new Set();
  const create = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (object) => { const url = create(object); live.add(url); return url; };
  URL.revokeObjectURL = (url) => { live.delete(url); revoke(url); };
  window.__liveObjectUrls = live;
})()`;

export interface PageLeftovers {
  documents: number;
  nodes: number;
  listeners: number;
  frames: number;
  objectUrls: number;
}

/** What the page holds once settled and collected (needs COUNT_OBJECT_URLS installed). */
export async function pageLeftovers(cdp: CDPSession, page: Page): Promise<PageLeftovers> {
  // Right after an open, its timers and the reader's idle work (a document's
  // renewal among them) still hold what they replace: counted then, the same
  // page varied by up to 80 nodes from run to run. Settled, it does not vary.
  await page.waitForTimeout(1000);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const dom = await cdp.send('Memory.getDOMCounters');
  const inPage = (await page.evaluate(
    `({ frames: document.querySelectorAll('iframe').length, objectUrls: window.__liveObjectUrls.size })`,
  )) as { frames: number; objectUrls: number };
  return { documents: dom.documents, nodes: dom.nodes, listeners: dom.jsEventListeners, ...inPage };
}

export const MESSAGE_FRAME = 'iframe[title="message"]';

/** The reader's message frame once it shows a built document with a body. */
export async function messageFrame(page: Page, index = 0): Promise<Frame> {
  const handle = page.locator(MESSAGE_FRAME).nth(index);
  await handle.waitFor({ state: 'attached' });
  const frame = await (await handle.elementHandle())!.contentFrame();
  if (frame === null) throw new Error('the message frame has no document');
  await frame.waitForFunction(() => document.documentElement.hasAttribute('data-quorvelle-document') && document.body !== null);
  return frame;
}

/** Opens a message by its address, as a link or a reload would. */
export async function openMessage(page: Page, webUrl: string, id: string): Promise<void> {
  await page.goto(`${webUrl}/mail/inbox/${id}`);
  await page.locator('[data-slot="message"], [data-slot="conversation"]').first().waitFor();
}

/** Opens a message of its own (no conversation) and waits until its frame has painted it. */
export async function openPainted(page: Page, webUrl: string, id: string): Promise<void> {
  await openMessage(page, webUrl, id);
  await page.locator(`${MESSAGE_FRAME}[data-shown-message="${id}"]`).waitFor({ state: 'attached', timeout: 60_000 });
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A grey PNG of the given size, in base64: images whose size tells them apart. */
export function pngOfSize(width: number, height: number): string {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 0, 0, 0, 0], 8); // 8-bit greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let row = 0; row < height; row += 1) rows[row * (width + 1)] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]).toString('base64');
}

/** A one-page PDF with a line of text, in base64. */
export function onePagePdf(text: string): string {
  const stream = `BT /F1 24 Tf 72 720 Td (${text}) Tj ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let body = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((object, index) => {
    offsets.push(body.length);
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1').toString('base64');
}
