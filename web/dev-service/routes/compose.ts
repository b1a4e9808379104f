// Writing mail: stored drafts, recipient suggestions and sending (JSON or a form with files).
import type { Address, ComposeMode } from '../../src/api/types';
import { route, type Route, type ServiceContext, type SignedInContext } from '../context';
import { badRequest, notFound, ServiceError } from '../http';
import { addFolder, addMessage, deliver, type NewAttachment } from '../mutations';
import { contacts, parseLimit } from '../queries';
import type { StoredAccount, StoredDraft, StoredFolder, StoredMessage, StoredUser } from '../state';
import { addresses, fields, isEmail, text, type Fields } from '../validate';
import { ownMessage } from './mail';

const MODES = new Set<ComposeMode>(['new', 'reply', 'replyAll', 'forward']);
const CONTACTS_DEFAULT = 8;
const CONTACTS_MAX = 50;

interface Letter {
  account: StoredAccount;
  to: Address[];
  cc: Address[];
  bcc: Address[];
  subject: string;
  text: string;
  html: string;
  replyTo?: StoredMessage;
}

function readLetter(ctx: SignedInContext, input: Fields, replyAllowed: boolean): Letter {
  const accountId = text(input, 'accountId', { max: 200 });
  const account = ctx.state.accounts.get(accountId);
  if (!account || account.userId !== ctx.auth.user.id) throw notFound('Mailbox not found');
  const replyId = replyAllowed ? text(input, 'replyTo', { optional: true, max: 200 }) : undefined;
  const letter: Letter = {
    account,
    to: addresses(input, 'to'),
    cc: addresses(input, 'cc'),
    bcc: addresses(input, 'bcc'),
    subject: text(input, 'subject', { optional: true, max: 2000 }) ?? '',
    text: text(input, 'text', { optional: true, max: 5_000_000 }) ?? '',
    html: text(input, 'html', { optional: true, max: 5_000_000 }) ?? '',
  };
  if (replyId) letter.replyTo = ownMessage(ctx.service, ctx.auth.user, replyId);
  return letter;
}

function sender(account: StoredAccount, user: StoredUser): Address {
  return { name: account.senderName || user.displayName, email: account.email };
}

/** What every copy of the letter holds; the Bcc list is on none of them. */
function copyOf(letter: Letter, from: Address) {
  return { from, to: letter.to, cc: letter.cc, subject: letter.subject, text: letter.text, html: letter.html };
}

function folderFor(ctx: SignedInContext, account: StoredAccount, role: 'drafts' | 'sent'): StoredFolder {
  const existing = ctx.state.folderWithRole(account.id, role);
  if (existing) return existing;
  const delimiter = ctx.state.foldersOfAccount(account.id)[0]?.delimiter ?? '/';
  return addFolder(ctx.state, account, role === 'drafts' ? 'Drafts' : 'Sent', delimiter, role);
}

function ownDraft(service: ServiceContext, user: StoredUser, id: string): StoredDraft {
  const draft = service.state.drafts.get(id);
  if (!draft || draft.userId !== user.id) throw notFound('Draft not found');
  return draft;
}

function readMode(input: Fields): ComposeMode {
  const mode = (text(input, 'mode', { optional: true, max: 20 }) ?? 'new') as ComposeMode;
  if (!MODES.has(mode)) throw badRequest(`Unknown mode ${mode}`);
  return mode;
}

/** The draft's copy in the Drafts folder, as the mail server keeps it. */
function draftMessage(ctx: SignedInContext, letter: Letter, previous?: StoredMessage): StoredMessage {
  const folder = folderFor(ctx, letter.account, 'drafts');
  return addMessage(ctx.state, folder, {
    ...copyOf(letter, sender(letter.account, ctx.auth.user)),
    seen: true,
    threadId: letter.replyTo?.threadId ?? previous?.threadId,
  });
}

function saveDraft(ctx: SignedInContext, existing?: StoredDraft): { id: string } {
  const input = fields(ctx.body);
  const mode = readMode(input);
  const letter = readLetter(ctx, input, mode === 'reply' || mode === 'replyAll');
  const { service, state, auth } = ctx;
  const previous = existing ? state.messages.get(existing.messageId) : undefined;
  // Like IMAP, a changed draft is a new message that replaces the old one.
  const message = draftMessage(ctx, letter, previous);
  const draft: StoredDraft = {
    id: existing?.id ?? state.nextId('drf'),
    userId: auth.user.id,
    accountId: letter.account.id,
    mode,
    to: letter.to,
    cc: letter.cc,
    bcc: letter.bcc,
    subject: letter.subject,
    html: letter.html,
    text: letter.text,
    messageId: message.id,
  };
  if (letter.replyTo) draft.replyTo = letter.replyTo.id;
  if (previous) {
    state.messages.delete(previous.id);
    service.emit(auth.user.id, 'messages.deleted', { ids: [previous.id] });
  }
  state.drafts.set(draft.id, draft);
  service.emit(auth.user.id, 'message.new', { message: state.summary(message), notify: false });
  return { id: draft.id };
}

function removeDraft(ctx: SignedInContext, draft: StoredDraft): void {
  ctx.state.drafts.delete(draft.id);
  if (ctx.state.messages.has(draft.messageId)) {
    ctx.state.messages.delete(draft.messageId);
    ctx.service.emit(ctx.auth.user.id, 'messages.deleted', { ids: [draft.messageId] });
  }
}

async function readSend(ctx: SignedInContext): Promise<{ payload: Fields; files: NewAttachment[] }> {
  if (!ctx.form) return { payload: fields(ctx.body), files: [] };
  const message = ctx.form.get('message');
  if (typeof message !== 'string') throw badRequest('The form has no "message" field');
  let payload: unknown;
  try {
    payload = JSON.parse(message);
  } catch {
    throw badRequest('The "message" field is not JSON', 'invalid_json');
  }
  const files: NewAttachment[] = [];
  for (const entry of ctx.form.getAll('files')) {
    if (typeof entry === 'string') throw badRequest('Every "files" field must be a file');
    files.push({
      filename: entry.name || 'attachment',
      contentType: entry.type || 'application/octet-stream',
      data: Buffer.from(await entry.arrayBuffer()),
    });
  }
  return { payload: fields(payload), files };
}

async function send(ctx: SignedInContext): Promise<void> {
  const { payload, files } = await readSend(ctx);
  const letter = readLetter(ctx, payload, true);
  const draftId = text(payload, 'draftId', { optional: true, max: 200 });
  const draft = draftId ? ownDraft(ctx.service, ctx.auth.user, draftId) : undefined;
  const recipients = [...letter.to, ...letter.cc, ...letter.bcc];
  if (recipients.length === 0) throw new ServiceError(400, 'invalid_recipient', 'Add at least one recipient');
  const invalid = recipients.find((r) => !isEmail(r.email));
  if (invalid) throw new ServiceError(400, 'invalid_recipient', `Not a valid address: ${invalid.email}`);
  // Addresses of the reserved ".invalid" domain play the mail server's refusal.
  const refused = recipients.find((r) => r.email.toLowerCase().endsWith('.invalid'));
  if (refused) {
    throw new ServiceError(502, 'send_failed', `550 5.1.2 Host unknown: ${refused.email.split('@')[1] ?? ''}`);
  }

  const { service, state, auth } = ctx;
  const from = sender(letter.account, auth.user);
  const threadId = letter.replyTo?.threadId;
  const sent = addMessage(state, folderFor(ctx, letter.account, 'sent'), {
    ...copyOf(letter, from),
    seen: true,
    threadId,
    attachments: files,
  });
  service.emit(auth.user.id, 'message.new', { message: state.summary(sent), notify: false });
  if (letter.replyTo && !letter.replyTo.answered) {
    letter.replyTo.answered = true;
    service.emit(auth.user.id, 'message.flags', {
      id: letter.replyTo.id,
      answered: true,
      folderId: letter.replyTo.folderId,
    });
  }
  if (draft) removeDraft(ctx, draft);

  // Mail to a mailbox this service syncs arrives there at once.
  const wanted = new Set(recipients.map((r) => r.email.toLowerCase()));
  for (const account of [...state.accounts.values()]) {
    if (!wanted.has(account.email)) continue;
    deliver(service, account, {
      ...copyOf(letter, from),
      threadId: threadId ?? sent.threadId,
      attachments: files,
    });
  }
}

export function composeRoutes(): Route[] {
  return [
    route('POST', '/mail/drafts', 'verified', (ctx) => saveDraft(ctx)),
    route('PUT', '/mail/drafts/:id', 'verified', (ctx) => saveDraft(ctx, ownDraft(ctx.service, ctx.auth.user, ctx.params.id!))),
    route('GET', '/mail/drafts/by-message/:messageId', 'verified', ({ service, state, auth, params }) => {
      const message = ownMessage(service, auth.user, params.messageId!);
      for (const draft of state.drafts.values()) if (draft.messageId === message.id) return state.draftRecord(draft);
      throw notFound('No draft is stored for this message');
    }),
    route('DELETE', '/mail/drafts/:id', 'verified', (ctx) => removeDraft(ctx, ownDraft(ctx.service, ctx.auth.user, ctx.params.id!))),
    route('GET', '/mail/contacts', 'verified', ({ state, auth, query }) =>
      contacts(state, auth.user.id, query.get('q') ?? '', parseLimit(query.get('limit'), CONTACTS_DEFAULT, CONTACTS_MAX)),
    ),
    route('POST', '/mail/send', 'verified', send),
  ];
}
