// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { accountsApi, mailApi } from '@/api';
import type { Account, Folder, SendPayload } from '@/api';
import type { DevService } from '../../../dev-service/server';
import { DEMO, signIn, startService } from './harness';

let service: DevService;
let gmail: Account;

beforeAll(async () => {
  service = await startService();
});

afterAll(async () => {
  await service.close();
});

beforeEach(async () => {
  await service.reset();
  await signIn(DEMO.alice);
  gmail = (await accountsApi.list()).find((a) => a.provider === 'gmail')!;
});

async function roleFolder(accountId: string, role: Folder['role']): Promise<Folder> {
  return (await mailApi.folders()).find((f) => f.accountId === accountId && f.role === role)!;
}

function letter(overrides: Partial<SendPayload> = {}): SendPayload {
  return {
    accountId: gmail.id,
    to: [{ name: 'Maya', email: 'maya.chen@northwind.test' }],
    cc: [],
    bcc: [],
    subject: 'Poster',
    text: 'See the attached files.',
    html: '<p>See the attached files.</p>',
    ...overrides,
  };
}

describe('drafts', () => {
  it('stores a draft, finds it by its message, replaces it and deletes it', async () => {
    const drafts = await roleFolder(gmail.id, 'drafts');
    const before = (await mailApi.messages({ folder: drafts.id, limit: 50 })).items.length;
    const { id } = await mailApi.createDraft({ ...letter(), mode: 'new' });
    const listed = (await mailApi.messages({ folder: drafts.id, limit: 50 })).items;
    expect(listed).toHaveLength(before + 1);
    const row = listed.find((m) => m.subject === 'Poster')!;
    await expect(mailApi.draftByMessage(row.id)).resolves.toMatchObject({ id, mode: 'new', subject: 'Poster' });

    await expect(mailApi.updateDraft(id, { ...letter({ subject: 'Poster v2' }), mode: 'new' })).resolves.toEqual({ id });
    const after = (await mailApi.messages({ folder: drafts.id, limit: 50 })).items;
    expect(after.map((m) => m.subject)).toContain('Poster v2');
    expect(after.map((m) => m.subject)).not.toContain('Poster');
    const replaced = after.find((m) => m.subject === 'Poster v2')!;
    await expect(mailApi.draftByMessage(replaced.id)).resolves.toMatchObject({ id, subject: 'Poster v2' });

    await mailApi.deleteDraft(id);
    expect((await mailApi.messages({ folder: drafts.id, limit: 50 })).items).toHaveLength(before);
    await expect(mailApi.draftByMessage(replaced.id)).rejects.toMatchObject({ status: 404 });
  });
});

describe('sending', () => {
  it('files a JSON send in Sent, marks the original answered and drops the named draft', async () => {
    const inbox = await roleFolder(gmail.id, 'inbox');
    const original = (await mailApi.messages({ folder: inbox.id, limit: 50 })).items.find((m) => !m.answered)!;
    const { id: draftId } = await mailApi.createDraft({ ...letter({ subject: `Re: ${original.subject}` }), replyTo: original.id, mode: 'reply' });
    await mailApi.send(letter({ subject: `Re: ${original.subject}`, replyTo: original.id, draftId }));

    expect((await mailApi.message(original.id)).answered).toBe(true);
    const sent = await roleFolder(gmail.id, 'sent');
    const [newest] = (await mailApi.messages({ folder: sent.id, limit: 1 })).items;
    expect(newest).toMatchObject({ subject: `Re: ${original.subject}`, threadId: original.threadId, seen: true });
    await expect(mailApi.updateDraft(draftId, { ...letter(), mode: 'new' })).rejects.toMatchObject({ status: 404 });
  });

  it('files and delivers the same letter, and no copy names the Bcc recipients', async () => {
    const hidden = { name: 'Ada', email: 'ada@fastmail.com' };
    const cc = [{ name: 'Bo', email: 'bo@northwind.test' }];
    await mailApi.send(letter({ cc, bcc: [hidden], subject: 'Quiet copy' }));

    const sent = await roleFolder(gmail.id, 'sent');
    const [filed] = (await mailApi.messages({ folder: sent.id, limit: 1 })).items;
    const copies = [await mailApi.message(filed!.id)];
    await signIn(DEMO.admin);
    const [arrived] = (await mailApi.messages({ role: 'inbox', limit: 1 })).items;
    copies.push(await mailApi.message(arrived!.id));

    for (const copy of copies) {
      expect(copy).toMatchObject({
        from: { email: gmail.email },
        to: letter().to,
        cc,
        subject: 'Quiet copy',
        body: { text: 'See the attached files.', html: '<p>See the attached files.</p>' },
      });
      expect(JSON.stringify(copy)).not.toContain(hidden.email);
    }
    expect(copies[0]!.seen).toBe(true);
  });

  it('keeps the files of a multipart send with their names and bytes, and delivers to a local mailbox', async () => {
    const files = [
      new File([new Uint8Array([1, 2, 3, 4])], 'numbers.bin', { type: 'application/octet-stream' }),
      new File(['hello'], 'note one.txt', { type: 'text/plain' }),
    ];
    const to = [{ name: 'Ada', email: 'ada@fastmail.com' }];
    await mailApi.send(letter({ to, subject: 'Files for Ada' }), files);

    const sent = await roleFolder(gmail.id, 'sent');
    const [copy] = (await mailApi.messages({ folder: sent.id, limit: 1 })).items;
    const message = await mailApi.message(copy!.id);
    expect(message.attachments.map((a) => [a.filename, a.contentType, a.size])).toEqual([
      ['numbers.bin', 'application/octet-stream', 4],
      ['note one.txt', 'text/plain', 5],
    ]);
    const bytes = await mailApi.part(message.id, message.attachments[1]!.part);
    expect(await bytes.text()).toBe('hello');

    await signIn(DEMO.admin);
    const [arrived] = (await mailApi.messages({ role: 'inbox', limit: 1 })).items;
    expect(arrived).toMatchObject({ subject: 'Files for Ada', seen: false, hasAttachments: true });
  });

  it.each([
    ['no recipient', { to: [] }, 400, 'invalid_recipient'],
    ['a malformed recipient', { cc: [{ name: '', email: 'maya at northwind' }] }, 400, 'invalid_recipient'],
    ['a domain the mail server refuses', { bcc: [{ name: '', email: 'someone@nowhere.invalid' }] }, 502, 'send_failed'],
  ])('refuses a letter with %s', async (_, overrides, status, code) => {
    const error = await mailApi.send(letter(overrides)).catch((e: unknown) => e);
    expect(error).toMatchObject({ status, code });
    expect((error as Error).message).not.toBe('');
  });
});

describe('contacts', () => {
  it('suggests people by name or address, eight unless asked', async () => {
    const found = await mailApi.contacts('maya chen');
    expect(found).toEqual([{ name: 'Maya Chen', email: 'maya.chen@northwind.test' }]);
    expect(await mailApi.contacts('')).toHaveLength(8);
    expect(await mailApi.contacts('northwind', 2)).toHaveLength(2);
    const own = (await accountsApi.list()).map((a) => a.email);
    expect((await mailApi.contacts('', 50)).some((c) => own.includes(c.email))).toBe(false);
  });
});

describe('folders', () => {
  it('creates top-level and nested folders, renames a parent with its children and deletes them', async () => {
    await mailApi.createFolder(gmail.id, 'Clients');
    let list = await mailApi.folders();
    const clients = list.find((f) => f.name === 'Clients')!;
    expect(clients).toMatchObject({ accountId: gmail.id, role: '', displayName: 'Clients', unreadCount: 0 });
    await mailApi.createFolder(gmail.id, 'Acme', clients.id);
    list = await mailApi.folders();
    expect(list.find((f) => f.name === 'Clients/Acme')).toMatchObject({ displayName: 'Acme' });

    await expect(mailApi.createFolder(gmail.id, 'Clients')).rejects.toMatchObject({ status: 409, code: 'folder_exists' });
    await mailApi.renameFolder(clients.id, 'Customers');
    list = await mailApi.folders();
    expect(list.map((f) => f.name)).toEqual(expect.arrayContaining(['Customers', 'Customers/Acme']));

    await mailApi.deleteFolder(clients.id);
    list = await mailApi.folders();
    expect(list.some((f) => f.name.startsWith('Customers'))).toBe(false);
  });

  it('keeps special folders', async () => {
    const inbox = await roleFolder(gmail.id, 'inbox');
    const trash = await roleFolder(gmail.id, 'trash');
    await expect(mailApi.renameFolder(inbox.id, 'Mail')).rejects.toMatchObject({ code: 'folder_protected' });
    await expect(mailApi.deleteFolder(trash.id)).rejects.toMatchObject({ code: 'folder_protected' });
  });
});
