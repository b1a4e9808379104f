// Shared pieces of the reader's browser tests: a loopback server standing in
// for every remote host, delivery of a message with given content, and the
// message frame of the reader.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Frame, Page } from 'playwright-core';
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
  const response = await fetch(`${app.service.url}/api/v1/mail/accounts`, { headers: { Authorization: `Bearer ${token}` } });
  const accounts = (await response.json()) as Array<{ email: string }>;
  return accounts[0]!.email;
}

/** Lets a message arrive in the mailbox's inbox; answers its id. */
export async function deliver(app: AppHarness, to: string, delivery: Delivery): Promise<string> {
  const summary = (await app.control('deliver', { to, notify: false, subject: 'Test', text: '', ...delivery })) as { id: string };
  return summary.id;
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
