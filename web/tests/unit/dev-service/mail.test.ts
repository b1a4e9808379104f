// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ApiError, accountsApi, mailApi } from '@/api';
import type { Folder, MessageSummary } from '@/api';
import type { DevService } from '../../../dev-service/server';
import { DEMO, signIn, startService } from './harness';

let service: DevService;
let folders: Folder[];

beforeAll(async () => {
  service = await startService();
});

afterAll(async () => {
  await service.close();
});

beforeEach(async () => {
  await service.reset();
  await signIn(DEMO.alice);
  folders = await mailApi.folders();
});

async function accountId(email: string): Promise<string> {
  const account = (await accountsApi.list()).find((a) => a.email === email);
  if (!account) throw new Error(`no mailbox ${email}`);
  return account.id;
}

async function folder(email: string, match: Partial<Folder>): Promise<Folder> {
  const id = await accountId(email);
  const found = (await mailApi.folders()).find(
    (f) => f.accountId === id && Object.entries(match).every(([key, value]) => f[key as keyof Folder] === value),
  );
  if (!found) throw new Error(`no folder ${JSON.stringify(match)} in ${email}`);
  return found;
}

async function allRows(query: Parameters<typeof mailApi.messages>[0]) {
  const rows: MessageSummary[] = [];
  const pages: { size: number; more?: string }[] = [];
  let page = await mailApi.messages({ ...query, limit: 50 });
  for (;;) {
    rows.push(...page.items);
    pages.push({ size: page.items.length, more: page.more });
    if (!page.nextCursor) break;
    page = await mailApi.messages({ ...query, cursor: page.nextCursor, limit: 50, older: page.more === 'server' });
  }
  return { rows, pages };
}

function newestFirst(rows: MessageSummary[]): boolean {
  return rows.every((row, i) => i === 0 || Date.parse(rows[i - 1]!.date) >= Date.parse(row.date));
}

describe('message lists', () => {
  it('pages a folder to its end, fetching the oldest pages from the mail server', async () => {
    const inbox = await folder('alice.martin@gmail.com', { role: 'inbox' });
    const held = [...service.state().messages.values()].filter((m) => m.folderId === inbox.id);
    const { rows, pages } = await allRows({ folder: inbox.id });

    expect(rows.map((r) => r.id).sort()).toEqual(held.map((m) => m.id).sort());
    expect(new Set(rows.map((r) => r.id)).size).toBe(rows.length);
    expect(newestFirst(rows)).toBe(true);
    expect(pages.length).toBeGreaterThan(2);
    expect(pages.slice(0, -1).every((p) => p.size > 0 || p.more === 'server')).toBe(true);
    expect(pages.some((p) => p.more === 'server')).toBe(true);
    expect(rows.every((r) => r.folderId === inbox.id && r.thread === undefined)).toBe(true);

    // What came from the mail server is now part of the synced window.
    const again = await allRows({ folder: inbox.id });
    expect(again.pages.every((p) => p.more === undefined)).toBe(true);
    expect(again.rows).toHaveLength(rows.length);
  });

  it.each([
    ['unread only', { role: 'inbox' as const, unread: true }, (m: MessageSummary) => !m.seen],
    ['all flagged', { flagged: true }, (m: MessageSummary) => m.flagged],
  ])('filters %s across mailboxes', async (_, query, holds) => {
    const { rows } = await allRows(query);
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.every(holds)).toBe(true);
    const accounts = new Set(rows.map((r) => r.accountId));
    expect(accounts.size).toBeGreaterThan(1);
    const hidden = new Set(folders.filter((f) => f.role === 'trash' || f.role === 'junk').map((f) => f.id));
    expect(rows.some((r) => hidden.has(r.folderId))).toBe(false);
  });

  it('gives conversation rows whose thread records cover the listed messages', async () => {
    const atlas = await folder('alice.martin@gmail.com', { displayName: 'Atlas' });
    const plain = await mailApi.messages({ folder: atlas.id, limit: 50 });
    const page = await mailApi.messages({ folder: atlas.id, limit: 50, threads: true });
    expect(page.items).toHaveLength(1);
    const row = page.items[0]!;
    expect(row.thread).toMatchObject({ count: plain.items.length, unread: plain.items.filter((m) => !m.seen).length });
    expect([...row.thread!.ids].sort()).toEqual(plain.items.map((m) => m.id).sort());
    expect(row.id).toBe(plain.items[0]!.id);

    const conversation = await mailApi.thread(row.threadId);
    expect(conversation.items.map((m) => m.subject)).toEqual([
      'Atlas launch plan',
      ...Array.from({ length: 4 }, () => 'Re: Atlas launch plan'),
    ]);
    expect(conversation.items.some((m) => m.folderId !== atlas.id)).toBe(true);
  });

  it('leaves Trash out of a conversation unless asked', async () => {
    const atlas = await folder('alice.martin@gmail.com', { displayName: 'Atlas' });
    const [row] = (await mailApi.messages({ folder: atlas.id, limit: 1 })).items;
    await mailApi.act([row!.id], 'trash');
    const without = await mailApi.thread(row!.threadId);
    const withTrash = await mailApi.thread(row!.threadId, true);
    expect(without.items.map((m) => m.id)).not.toContain(row!.id);
    expect(withTrash.items.map((m) => m.id)).toContain(row!.id);
  });

  it('searches the mail server only when asked to go deep', async () => {
    const unsynced = [...service.state().messages.values()].find((m) => !m.synced)!;
    const q = unsynced.subject.replace(/^Re: /, '');
    const shallow = await mailApi.messages({ q, limit: 50 });
    const deep = await mailApi.messages({ q, limit: 50, deep: true });
    expect(shallow.items.map((m) => m.id)).not.toContain(unsynced.id);
    expect(deep.items.map((m) => m.id)).toContain(unsynced.id);
    expect(shallow.items.every((m) => `${m.subject} ${m.snippet}`.toLowerCase().includes(q.split(' ')[0]!.toLowerCase()))).toBe(true);
  });
});

describe('full messages and parts', () => {
  async function bySubject(subject: string) {
    const { items } = await mailApi.messages({ role: 'inbox', q: subject, limit: 50 });
    const row = items.find((m) => m.subject === subject);
    if (!row) throw new Error(`no message ${subject}`);
    return mailApi.message(row.id);
  }

  it('serves attachments as their bytes', async () => {
    const report = await bySubject('Quarterly report');
    expect(report.hasAttachments).toBe(true);
    expect(report.attachments.map((a) => [a.filename, a.contentType, a.inline])).toEqual([
      ['report.pdf', 'application/pdf', false],
      ['chart.png', 'image/png', false],
    ]);
    const [pdf, png] = await Promise.all(report.attachments.map((a) => mailApi.part(report.id, a.part)));
    expect(new TextDecoder().decode(await pdf!.slice(0, 5).arrayBuffer())).toBe('%PDF-');
    expect(pdf!.size).toBe(report.attachments[0]!.size);
    expect([...new Uint8Array(await png!.slice(0, 4).arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47]);
  });

  it('gives HTML with an inline part and a remote image the service itself serves', async () => {
    const welcome = await bySubject('Welcome to Quorvelle');
    expect(welcome.hasAttachments).toBe(false);
    const inline = welcome.attachments.find((a) => a.inline)!;
    expect(welcome.body.html).toContain(`cid:${inline.contentId}`);
    expect(welcome.body.text).toContain('Welcome to Quorvelle');
    const remote = /<img src="(http[^"]+)"/.exec(welcome.body.html)?.[1];
    expect(remote).toBe(`${service.url}/__assets/photo.png`);
    const image = await fetch(remote!);
    expect([image.status, image.headers.get('content-type')]).toEqual([200, 'image/png']);
  });

  it('refuses another user’s message and a missing part', async () => {
    const [row] = (await mailApi.messages({ role: 'inbox', limit: 1 })).items;
    await expect(mailApi.part(row!.id, '99')).rejects.toMatchObject({ status: 404, code: 'download_failed' });
    await signIn(DEMO.admin);
    await expect(mailApi.message(row!.id)).rejects.toMatchObject({ status: 404, code: 'not_found' });
  });
});

describe('message actions', () => {
  it.each([
    ['archive', 'archive'],
    ['trash', 'trash'],
    ['junk', 'junk'],
  ] as const)('%s moves the message to the folder of role %s', async (action, role) => {
    const inbox = await folder('alice.martin@outlook.com', { role: 'inbox' });
    const target = await folder('alice.martin@outlook.com', { role });
    const [row] = (await mailApi.messages({ folder: inbox.id, limit: 1 })).items;
    await mailApi.act([row!.id], action);
    expect((await allRows({ folder: inbox.id })).rows.map((m) => m.id)).not.toContain(row!.id);
    expect((await allRows({ folder: target.id })).rows.map((m) => m.id)).toContain(row!.id);
    expect((await mailApi.message(row!.id)).folderId).toBe(target.id);
  });

  it('read and unread move the folder count', async () => {
    const inbox = await folder('alice.martin@gmail.com', { role: 'inbox' });
    const unread = (await mailApi.messages({ folder: inbox.id, unread: true, limit: 2 })).items.map((m) => m.id);
    await mailApi.act(unread, 'read');
    expect((await folder('alice.martin@gmail.com', { role: 'inbox' })).unreadCount).toBe(inbox.unreadCount - 2);
    await mailApi.act(unread.slice(0, 1), 'unread');
    expect((await folder('alice.martin@gmail.com', { role: 'inbox' })).unreadCount).toBe(inbox.unreadCount - 1);
  });

  it('moves only within the mailbox and deletes for good', async () => {
    const inbox = await folder('alice.martin@gmail.com', { role: 'inbox' });
    const receipts = await folder('alice.martin@gmail.com', { displayName: 'Receipts' });
    const elsewhere = await folder('alice.martin@outlook.com', { role: 'archive' });
    const [first, second] = (await mailApi.messages({ folder: inbox.id, limit: 2 })).items;
    await expect(mailApi.act([first!.id], 'move', elsewhere.id)).rejects.toMatchObject({ status: 400, code: 'invalid_folder' });
    await mailApi.act([first!.id], 'move', receipts.id);
    expect((await mailApi.messages({ folder: receipts.id, limit: 50 })).items.map((m) => m.id)).toEqual([first!.id]);
    await mailApi.act([second!.id], 'delete');
    await expect(mailApi.message(second!.id)).rejects.toBeInstanceOf(ApiError);
  });

  it('marks a whole view read and says how many', async () => {
    const inbox = await folder('alice.martin@outlook.com', { role: 'inbox' });
    await expect(mailApi.readAll({ folderId: inbox.id })).resolves.toEqual({ updated: inbox.unreadCount });
    expect((await folder('alice.martin@outlook.com', { role: 'inbox' })).unreadCount).toBe(0);
    const { updated } = await mailApi.readAll({ role: 'inbox' });
    expect(updated).toBeGreaterThan(0);
    expect((await mailApi.messages({ role: 'inbox', unread: true, limit: 50 })).items).toEqual([]);
  });
});
