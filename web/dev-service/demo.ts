// Deterministic demo data: the same starting value and anchor time give the same users,
// mailboxes, folders, conversations, parts and drafts on every run.
import type { Address, FolderRole } from '../src/api/types';
import { addFolder, addMessage, createLayout, type NewAttachment } from './mutations';
import { DOTTED, knownProvider, layoutFor } from './providers';
import { hashPassword, NO_PASSWORD, tokenDigest } from './security';
import { gradientPng, simplePdf } from './samples';
import {
  ASSETS_PLACEHOLDER,
  DEFAULT_SETTINGS,
  type ServiceState,
  type StoredAccount,
  type StoredFolder,
  type StoredUser,
} from './state';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

export interface DemoOptions {
  /** The moment the demo mail is dated back from. */
  now: number;
  /** Messages of the extra performance mailbox; 0 leaves it out. */
  largeMailbox: number;
}

/** A sign-in of the demo data, printed at start and listed in the README. */
export interface DemoSignIn {
  email: string;
  password: string;
}

type Random = () => number;

function pseudoRandom(start: number): Random {
  let a = start >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

const pick = <T>(random: Random, items: readonly T[]): T => items[Math.floor(random() * items.length)]!;
const chance = (random: Random, p: number) => random() < p;

const PEOPLE: Address[] = [
  { name: 'Maya Chen', email: 'maya.chen@northwind.test' },
  { name: 'Jonas Weber', email: 'jonas@weber-design.test' },
  { name: 'Priya Natarajan', email: 'priya@lumen.example' },
  { name: 'Tomás Alvarez', email: 'tomas.alvarez@northwind.test' },
  { name: 'Olga Smirnova', email: 'olga.smirnova@yandex.ru' },
  { name: 'Sam Okafor', email: 'sam@okafor.example' },
  { name: 'Lea Dubois', email: 'lea.dubois@atelier.test' },
  { name: 'Kenji Sato', email: 'kenji@sato-labs.example' },
  { name: 'Hannah Berg', email: 'hannah.berg@northwind.test' },
  { name: 'Dmitri Volkov', email: 'd.volkov@mail.ru' },
  { name: 'Grace Liu', email: 'grace.liu@lumen.example' },
  { name: 'Noah Fischer', email: 'noah@fischer.example' },
  { name: '', email: 'billing@cloudhost.example' },
  { name: 'Aisha Rahman', email: 'aisha@rahman.test' },
  { name: 'Finance Team', email: 'finance@northwind.test' },
  { name: 'Ivan Petrov', email: 'ivan.petrov@rambler.ru' },
];

const NEWSLETTERS: Address[] = [
  { name: 'Vue Weekly', email: 'news@vueweekly.example' },
  { name: 'Trail Runner Digest', email: 'digest@trailrunner.example' },
  { name: 'City Library', email: 'events@citylibrary.example' },
  { name: 'Coffee Club', email: 'hello@coffeeclub.example' },
];

const SPAM: Address[] = [
  { name: 'Prize Center', email: 'winner@lucky-prize.example' },
  { name: 'Crypto Gains', email: 'alerts@fastcoin.example' },
];

const TOPICS = [
  'Lunch on Friday?',
  'Design review notes',
  'Invoice #4821',
  'Trip to Lisbon',
  'Re-org of the shared drive',
  'Candidate interview schedule',
  'Server migration window',
  'Book club: next title',
  'Holiday rota',
  'Kitchen renovation quote',
  'Contract draft v3',
  'Photos from the weekend',
  'Quarterly planning',
  'Conference talk proposal',
  'Apartment viewing',
  'Budget for the offsite',
  'Bug in the checkout flow',
  'Feedback on the onboarding copy',
  'Dinner reservation',
  'New office keys',
  'Your flight itinerary',
  'Podcast guest invitation',
  'Library card renewal',
  'Team photo day',
];

const SENTENCES = [
  'Thanks for getting back to me so quickly.',
  'I had a look at the numbers and they seem fine to me.',
  'Could we move this to Thursday afternoon instead?',
  'Attached is the latest version, with your comments addressed.',
  'Let me know if anything is unclear or missing.',
  'I think we should keep the scope small for the first round.',
  'The meeting room on the third floor is free at ten.',
  'We are still waiting for the final confirmation from the supplier.',
  'Happy to help if you need another pair of eyes.',
  'I will be travelling next week, so replies may be slow.',
  'The deadline is tight, but I believe it is doable.',
  'Please double-check the dates before we send it out.',
  'Sounds good to me, go ahead.',
  'I left a few notes in the margin of the document.',
  'Can you forward this to the rest of the team?',
  'The first draft is ready for review.',
  'We might need a bigger budget for the hardware.',
  'I booked a table for six at half past seven.',
  'Is there anything I should prepare beforehand?',
  'The photos turned out great, thanks for sharing them.',
];

const LOGO = gradientPng(48, 48, [37, 99, 235], [16, 185, 129]);
const CHART = gradientPng(320, 180, [250, 204, 21], [239, 68, 68]);
const PHOTO = gradientPng(640, 400, [14, 165, 233], [168, 85, 247]);
const REPORT = simplePdf('Quarterly report', ['Revenue grew 12% over the last quarter.', 'Costs stayed flat.', 'Outlook: steady.']);
const TICKET = simplePdf('Boarding pass', ['Flight QV 204', 'Seat 14A', 'Gate closes 20 minutes before departure.']);

/** Images the demo HTML mail loads from the service itself, standing in for remote images. */
export const REMOTE_ASSETS: Record<string, { data: Buffer; type: string }> = {
  'banner.png': { data: gradientPng(600, 160, [244, 114, 182], [99, 102, 241]), type: 'image/png' },
  'photo.png': { data: PHOTO, type: 'image/png' },
};

function paragraph(random: Random, sentences = 3): string {
  return Array.from({ length: sentences }, () => pick(random, SENTENCES)).join(' ');
}

function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function htmlOf(paragraphs: string[], signature: string): string {
  const body = paragraphs.map((p) => `<p>${escapeText(p)}</p>`).join('');
  return `<div style="font-family:Georgia,serif;line-height:1.5">${body}<p style="color:#6b7280">— ${escapeText(signature)}</p></div>`;
}

function firstName(address: Address): string {
  return address.name.split(' ')[0] || address.email.split('@')[0]!;
}

interface MailboxFolders {
  byRole: Map<FolderRole, StoredFolder>;
}

function folderSet(state: ServiceState, account: StoredAccount): MailboxFolders {
  const folders = state.foldersOfAccount(account.id);
  return { byRole: new Map(folders.filter((f) => f.role).map((f) => [f.role, f])) };
}

interface Generator {
  state: ServiceState;
  random: Random;
  now: number;
}

interface Owner {
  account: StoredAccount;
  me: Address;
  folders: MailboxFolders;
}

function role(owner: Owner, name: FolderRole): StoredFolder {
  const folder = owner.folders.byRole.get(name);
  if (!folder) throw new Error(`demo mailbox ${owner.account.email} lacks ${name}`);
  return folder;
}

function seenFor(gen: Generator, date: number): boolean {
  return gen.now - date > 3 * DAY ? chance(gen.random, 0.95) : chance(gen.random, 0.35);
}

function attachmentsFor(gen: Generator): NewAttachment[] {
  if (!chance(gen.random, 0.1)) return [];
  return chance(gen.random, 0.5)
    ? [{ filename: 'photo.png', contentType: 'image/png', data: PHOTO }]
    : [{ filename: 'document.pdf', contentType: 'application/pdf', data: REPORT }];
}

/** A conversation between the owner and one or two people, replies filed in Sent. */
function conversation(gen: Generator, owner: Owner, options: { folder?: StoredFolder; start?: number; unsynced?: boolean } = {}) {
  const { random } = gen;
  const other = pick(random, PEOPLE);
  const third = chance(random, 0.3) ? pick(random, PEOPLE) : undefined;
  const subject = pick(random, TOPICS);
  const length = 1 + Math.floor(random() * 4);
  const threadId = gen.state.nextId('thr', 5);
  let date = options.start ?? gen.now - Math.floor(random() * 90 * DAY) - HOUR;
  const inbox = options.folder ?? role(owner, 'inbox');
  const incoming = [] as ReturnType<typeof addMessage>[];
  for (let i = 0; i < length; i += 1) {
    const mine = i % 2 === 1;
    const from = mine ? owner.me : i === 2 && third ? third : other;
    const paragraphs = [paragraph(random, 2 + Math.floor(random() * 3)), paragraph(random, 2)];
    const text = `Hi ${mine ? firstName(other) : firstName(owner.me)},\n\n${paragraphs.join('\n\n')}\n\n— ${firstName(from)}`;
    const html = !mine && chance(random, 0.55) ? htmlOf([`Hi ${firstName(owner.me)},`, ...paragraphs], firstName(from)) : '';
    const message = addMessage(gen.state, mine ? role(owner, 'sent') : inbox, {
      from,
      to: mine ? [other] : [owner.me],
      cc: third && i > 0 ? [third] : [],
      subject: i === 0 ? subject : `Re: ${subject}`,
      text,
      html,
      date,
      seen: mine || seenFor(gen, date),
      flagged: !mine && chance(random, 0.07),
      threadId,
      attachments: mine ? [] : attachmentsFor(gen),
      synced: !options.unsynced,
    });
    if (mine) {
      const previous = incoming.at(-1);
      if (previous) previous.answered = true;
    } else {
      incoming.push(message);
    }
    date += Math.floor(HOUR / 2 + random() * 20 * HOUR);
    if (date > gen.now) date = gen.now - Math.floor(random() * HOUR);
  }
}

function newsletter(gen: Generator, owner: Owner, folder: StoredFolder, date: number): void {
  const { random } = gen;
  const from = pick(random, NEWSLETTERS);
  const lines = [paragraph(random, 3), paragraph(random, 2)];
  const html = `<table width="100%" style="font-family:Helvetica,Arial,sans-serif"><tr><td>
<img src="${ASSETS_PLACEHOLDER}/__assets/banner.png" width="600" height="160" alt="${escapeText(from.name)}">
<h1 style="color:#4338ca">${escapeText(from.name)}</h1>${lines.map((l) => `<p>${escapeText(l)}</p>`).join('')}
<p><img src="https://images.quorvelle-demo.example/pixel.gif" width="1" height="1" alt=""></p>
<p><a href="https://news.quorvelle-demo.example/read">Read online</a> · <a href="https://news.quorvelle-demo.example/unsubscribe">Unsubscribe</a></p>
</td></tr></table>`;
  addMessage(gen.state, folder, {
    from,
    to: [owner.me],
    subject: `${from.name}: ${pick(random, ['This week', 'News', 'Your digest', 'Upcoming events'])}`,
    text: `${from.name}\n\n${lines.join('\n\n')}\n\nRead online: https://news.quorvelle-demo.example/read`,
    html,
    date,
    seen: seenFor(gen, date),
  });
}

function spam(gen: Generator, owner: Owner, count: number): void {
  for (let i = 0; i < count; i += 1) {
    addMessage(gen.state, role(owner, 'junk'), {
      from: pick(gen.random, SPAM),
      to: [owner.me],
      subject: pick(gen.random, ['You have won!!!', 'Claim your reward now', 'Double your coins today']),
      text: 'Click here to claim your prize. This offer expires soon.',
      html: '<p style="font-size:22px;color:red">Click <a href="https://lucky-prize.example/claim">here</a> to claim your prize!</p>',
      date: gen.now - Math.floor(gen.random() * 20 * DAY),
      seen: false,
    });
  }
}

function trash(gen: Generator, owner: Owner, count: number): void {
  for (let i = 0; i < count; i += 1) {
    const from = pick(gen.random, PEOPLE);
    addMessage(gen.state, role(owner, 'trash'), {
      from,
      to: [owner.me],
      subject: `Old: ${pick(gen.random, TOPICS)}`,
      text: paragraph(gen.random, 2),
      date: gen.now - Math.floor(gen.random() * 40 * DAY),
      seen: true,
    });
  }
}

function draft(gen: Generator, owner: Owner, user: StoredUser, to: Address[], subject: string, text: string): void {
  const html = `<p>${escapeText(text)}</p>`;
  const message = addMessage(gen.state, role(owner, 'drafts'), {
    from: owner.me,
    to,
    subject,
    text,
    html,
    date: gen.now - Math.floor(gen.random() * 3 * DAY),
    seen: true,
  });
  const id = gen.state.nextId('drf');
  gen.state.drafts.set(id, {
    id,
    userId: user.id,
    accountId: owner.account.id,
    mode: 'new',
    to,
    cc: [],
    bcc: [],
    subject,
    html,
    text,
    messageId: message.id,
  });
}

/** The fixed messages tests and demos look for: inline parts, remote images, attachments. */
function showcase(gen: Generator, owner: Owner): void {
  const welcomeHtml = `<div style="font-family:system-ui,sans-serif">
<p><img src="cid:logo@quorvelle.demo" width="48" height="48" alt="Quorvelle"></p>
<h2>Welcome to Quorvelle</h2>
<p>All your mailboxes in one place. This message shows an inline image above and a remote image below.</p>
<p><img src="${ASSETS_PLACEHOLDER}/__assets/photo.png" width="320" height="200" alt="A remote picture"></p>
<p><a href="https://quorvelle-demo.example/help">Read the guide</a></p></div>`;
  addMessage(gen.state, role(owner, 'inbox'), {
    from: { name: 'Quorvelle Team', email: 'team@quorvelle.test' },
    to: [owner.me],
    subject: 'Welcome to Quorvelle',
    text: 'Welcome to Quorvelle\n\nAll your mailboxes in one place.\n\nRead the guide: https://quorvelle-demo.example/help',
    html: welcomeHtml,
    date: gen.now - 2 * HOUR,
    seen: false,
    attachments: [{ filename: 'logo.png', contentType: 'image/png', data: LOGO, inline: true, contentId: 'logo@quorvelle.demo' }],
  });
  addMessage(gen.state, role(owner, 'inbox'), {
    from: PEOPLE[14]!,
    to: [owner.me],
    cc: [PEOPLE[8]!],
    subject: 'Quarterly report',
    text: 'Hello,\n\nPlease find the quarterly report and the revenue chart attached.\n\nBest regards,\nFinance',
    html: htmlOf(['Hello,', 'Please find the quarterly report and the revenue chart attached.'], 'Finance'),
    date: gen.now - 26 * HOUR,
    seen: false,
    flagged: true,
    attachments: [
      { filename: 'report.pdf', contentType: 'application/pdf', data: REPORT },
      { filename: 'chart.png', contentType: 'image/png', data: CHART },
    ],
  });
  addMessage(gen.state, role(owner, 'inbox'), {
    from: { name: 'Skyways', email: 'no-reply@skyways.example' },
    to: [owner.me],
    subject: 'Your flight itinerary',
    text: 'Your boarding pass is attached. Have a good flight.',
    date: gen.now - 3 * DAY,
    seen: true,
    attachments: [{ filename: 'boarding-pass.pdf', contentType: 'application/pdf', data: TICKET }],
  });
}

/** The five-message project conversation, filed in a nested folder with its replies in Sent. */
function projectThread(gen: Generator, owner: Owner, folder: StoredFolder): void {
  const threadId = gen.state.nextId('thr', 5);
  const [maya, tomas, hannah] = [PEOPLE[0]!, PEOPLE[3]!, PEOPLE[8]!];
  const steps: [Address, string][] = [
    [maya, 'Here is the first outline of the Atlas launch. Dates are still tentative.'],
    [owner.me, 'Looks good. I would move the press briefing one week later.'],
    [tomas, 'Agreed with the later briefing. Marketing needs the extra time.'],
    [hannah, 'Legal review is booked for Monday, so the later date works for us too.'],
    [maya, 'Updated plan attached. Final dates are in the second column.'],
  ];
  let date = gen.now - 4 * DAY;
  steps.forEach(([from, line], index) => {
    const mine = from === owner.me;
    addMessage(gen.state, mine ? role(owner, 'sent') : folder, {
      from,
      to: mine ? [maya] : [owner.me],
      cc: index > 1 ? [tomas, hannah].filter((p) => p !== from) : [],
      subject: index === 0 ? 'Atlas launch plan' : 'Re: Atlas launch plan',
      text: line,
      html: mine ? '' : htmlOf([line], firstName(from)),
      date,
      seen: index < 3,
      answered: index === 0,
      threadId,
      attachments: index === 4 ? [{ filename: 'atlas-plan.pdf', contentType: 'application/pdf', data: REPORT }] : [],
    });
    date += 14 * HOUR;
  });
}

const passwordHashes = new Map<string, Promise<string>>();

// Hashing is slow on purpose; the demo passwords are hashed once per process.
function demoHash(password: string): Promise<string> {
  let hash = passwordHashes.get(password);
  if (!hash) {
    hash = hashPassword(password);
    passwordHashes.set(password, hash);
  }
  return hash;
}

function addUser(
  state: ServiceState,
  fields: { email: string; displayName: string; passwordHash: string; verified: boolean; admin?: boolean; createdAt: number; lastActiveAt: number | null },
): StoredUser {
  const user: StoredUser = {
    id: state.nextId('usr'),
    email: fields.email,
    displayName: fields.displayName,
    passwordHash: fields.passwordHash,
    emailVerified: fields.verified,
    isAdmin: fields.admin ?? false,
    settings: { ...DEFAULT_SETTINGS, mutedSenders: [] },
    createdAt: fields.createdAt,
    lastActiveAt: fields.lastActiveAt,
    code: null,
    codeSentAt: null,
  };
  state.users.set(user.id, user);
  state.logEvent('user.signup', user.id, { email: user.email }, user.createdAt);
  if (user.emailVerified) state.logEvent('user.verified', user.id, {}, user.createdAt + 10 * 60_000);
  return user;
}

function addAccount(
  gen: Generator,
  user: StoredUser,
  email: string,
  options: Partial<Pick<StoredAccount, 'displayName' | 'color' | 'authType' | 'provider' | 'syncStatus' | 'syncError' | 'pausedReason'>> & {
    createdAt: number;
    credentialsRejected?: boolean;
    layout?: typeof DOTTED;
  },
): Owner {
  const provider = options.provider ?? knownProvider(email)?.id ?? 'custom';
  const domain = email.split('@')[1]!;
  const account: StoredAccount = {
    id: gen.state.nextId('acc'),
    userId: user.id,
    email,
    displayName: options.displayName ?? '',
    senderName: user.displayName,
    color: options.color ?? '',
    syncStatus: options.syncStatus ?? 'idle',
    syncError: options.syncError ?? '',
    pausedReason: options.pausedReason ?? null,
    lastSyncedAt: gen.now - (options.pausedReason ? 20 * DAY : 5 * 60_000),
    authType: options.authType ?? 'password',
    provider,
    createdAt: options.createdAt,
    imap: { host: `imap.${domain}`, port: 993, security: 'tls', username: email },
    smtp: { host: `smtp.${domain}`, port: 587, security: 'starttls', username: email },
    credentialsRejected: options.credentialsRejected ?? false,
  };
  gen.state.accounts.set(account.id, account);
  createLayout(gen.state, account, options.layout ?? layoutFor(provider));
  gen.state.logEvent('mailbox.added', user.id, { provider, authType: account.authType }, options.createdAt);
  if (account.pausedReason) {
    gen.state.logEvent('sync.paused', user.id, { accountId: account.id, reason: account.pausedReason }, gen.now - 20 * DAY);
  }
  return { account, me: { name: user.displayName, email }, folders: folderSet(gen.state, account) };
}

function nested(gen: Generator, owner: Owner, path: string[]): StoredFolder {
  const delimiter = owner.folders.byRole.get('inbox')?.delimiter ?? '/';
  let parent: StoredFolder | undefined;
  let name = delimiter === '.' ? 'INBOX' : '';
  for (const segment of path) {
    name = name ? `${name}${delimiter}${segment}` : segment;
    const existing = gen.state.foldersOfAccount(owner.account.id).find((f) => f.name === name);
    parent =
      existing ??
      addFolder(gen.state, owner.account, name, delimiter, '', {
        parentId: parent?.id ?? (delimiter === '.' ? owner.folders.byRole.get('inbox')!.id : null),
      });
  }
  return parent!;
}

interface FillPlan {
  threads: number;
  newsletters?: { folder: StoredFolder; count: number };
  spam?: number;
  trash?: number;
  unsynced?: number;
}

function fill(gen: Generator, owner: Owner, plan: FillPlan) {
  for (let i = 0; i < plan.threads; i += 1) conversation(gen, owner);
  const letters = plan.newsletters;
  for (let i = 0; i < (letters?.count ?? 0); i += 1) {
    newsletter(gen, owner, letters!.folder, gen.now - Math.floor(gen.random() * 60 * DAY));
  }
  spam(gen, owner, plan.spam ?? 2);
  trash(gen, owner, plan.trash ?? 2);
  // The oldest mail is still only on the mail server: it comes with the "older" pages.
  for (let i = 0; i < (plan.unsynced ?? 0); i += 1) {
    conversation(gen, owner, { start: gen.now - 200 * DAY - i * DAY, unsynced: true });
  }
}

async function fillers(gen: Generator, count: number): Promise<void> {
  const first = ['Alex', 'Robin', 'Kim', 'Jamie', 'Chris', 'Taylor', 'Morgan', 'Jordan', 'Casey', 'Riley'];
  const last = ['Novak', 'Larsen', 'Moreau', 'Rossi', 'Kowalski', 'Silva', 'Ivanova', 'Tanaka', 'Meyer', 'Costa'];
  for (let i = 0; i < count; i += 1) {
    const name = `${pick(gen.random, first)} ${pick(gen.random, last)}`;
    const createdAt = gen.now - Math.floor((i + 1) * 1.7 * DAY) - Math.floor(gen.random() * HOUR);
    const active = chance(gen.random, 0.7) ? gen.now - Math.floor(gen.random() * 40 * DAY) : null;
    const user = addUser(gen.state, {
      email: `user${String(i + 1).padStart(3, '0')}@members.quorvelle.test`,
      displayName: name,
      passwordHash: NO_PASSWORD,
      verified: chance(gen.random, 0.8),
      createdAt,
      lastActiveAt: active,
    });
    const sessions = Math.floor(gen.random() * 3);
    for (let s = 0; s < sessions; s += 1) {
      const id = gen.state.nextId('ses');
      gen.state.sessions.set(id, {
        id,
        userId: user.id,
        tokenDigest: tokenDigest(`${id}:${gen.random()}`),
        deviceName: pick(gen.random, ['Firefox on Linux', 'Quorvelle for Windows', 'Safari on iPhone']),
        platform: pick(gen.random, ['linux', 'windows', 'ios']),
        createdAt,
        lastSeenAt: active ?? createdAt,
      });
    }
    const mailboxes = Math.floor(gen.random() * 3);
    for (let m = 0; m < mailboxes; m += 1) {
      const domain = pick(gen.random, ['gmail.com', 'outlook.com', 'yandex.ru', 'mail.ru', 'gmx.de', 'company.test']);
      const trouble = gen.random();
      addAccount(gen, user, `member${i + 1}.${m + 1}@${domain}`, {
        createdAt: createdAt + HOUR,
        authType: domain === 'gmail.com' && chance(gen.random, 0.5) ? 'oauth2' : 'password',
        ...(trouble < 0.1
          ? { syncStatus: 'paused' as const, pausedReason: 'inactive' as const }
          : trouble < 0.17
            ? { syncStatus: 'error' as const, syncError: 'IMAP connection timed out', credentialsRejected: false }
            : {}),
      });
    }
  }
}

async function largeMailbox(gen: Generator, messages: number): Promise<DemoSignIn> {
  const password = 'perf-demo-1';
  const user = addUser(gen.state, {
    email: 'perf@quorvelle.test',
    displayName: 'Perry Load',
    passwordHash: await demoHash(password),
    verified: true,
    createdAt: gen.now - 30 * DAY,
    lastActiveAt: gen.now - DAY,
  });
  const owner = addAccount(gen, user, 'perry@zoho.com', { createdAt: gen.now - 30 * DAY });
  const inbox = role(owner, 'inbox');
  let threadId = '';
  for (let i = 0; i < messages; i += 1) {
    if (i % 3 === 0) threadId = gen.state.nextId('thr', 5);
    const from = pick(gen.random, PEOPLE);
    const date = gen.now - i * 37 * 60_000;
    addMessage(gen.state, inbox, {
      from,
      to: [owner.me],
      subject: `${pick(gen.random, TOPICS)} #${i + 1}`,
      text: paragraph(gen.random, 3),
      date,
      seen: i > 40 || chance(gen.random, 0.5),
      flagged: chance(gen.random, 0.03),
      threadId,
      synced: i < messages * 0.9,
    });
  }
  return { email: user.email, password };
}

/** Fills an empty state with the demo data and gives the sign-ins it created. */
export async function buildDemo(state: ServiceState, options: DemoOptions): Promise<DemoSignIn[]> {
  const gen: Generator = { state, random: pseudoRandom(20_260_916), now: options.now };
  const signIns: DemoSignIn[] = [];
  const person = async (
    email: string,
    password: string,
    displayName: string,
    extra: { verified: boolean; admin?: boolean; age: number },
  ) => {
    signIns.push({ email, password });
    return addUser(state, {
      email,
      displayName,
      passwordHash: await demoHash(password),
      verified: extra.verified,
      admin: extra.admin,
      createdAt: gen.now - extra.age,
      lastActiveAt: gen.now - Math.min(extra.age, 2 * HOUR),
    });
  };

  const admin = await person('admin@quorvelle.test', 'admin-demo-1', 'Ada Admin', { verified: true, admin: true, age: 200 * DAY });
  const alice = await person('alice@quorvelle.test', 'alice-demo-1', 'Alice Martin', { verified: true, age: 150 * DAY });
  const bob = await person('bob@quorvelle.test', 'bob-demo-1', 'Bob Stone', { verified: false, age: 2 * DAY });
  await person('carol@quorvelle.test', 'carol-demo-1', 'Carol White', { verified: true, age: DAY });

  const ada = addAccount(gen, admin, 'ada@fastmail.com', { createdAt: gen.now - 199 * DAY });
  fill(gen, ada, { threads: 15 });

  const gmail = addAccount(gen, alice, 'alice.martin@gmail.com', { createdAt: gen.now - 149 * DAY, authType: 'oauth2', color: '#ea4335' });
  showcase(gen, gmail);
  projectThread(gen, gmail, nested(gen, gmail, ['Work', 'Projects', 'Atlas']));
  nested(gen, gmail, ['Work', 'Receipts']);
  const newsletters = nested(gen, gmail, ['Newsletters']);
  fill(gen, gmail, { threads: 60, newsletters: { folder: newsletters, count: 25 }, spam: 4, trash: 5, unsynced: 16 });
  draft(gen, gmail, alice, [PEOPLE[1]!], 'Ideas for the poster', 'A few rough ideas: bold type, one photo, the date in the corner.');
  draft(gen, gmail, alice, [], 'Packing list', 'Passport, charger, rain jacket.');

  const outlook = addAccount(gen, alice, 'alice.martin@outlook.com', { createdAt: gen.now - 120 * DAY, displayName: 'Work' });
  fill(gen, outlook, { threads: 30 });
  draft(gen, outlook, alice, [PEOPLE[3]!, PEOPLE[8]!], 'Re: Holiday rota', 'I can cover the second week of August.');

  const yandex = addAccount(gen, alice, 'a.martin@yandex.ru', {
    createdAt: gen.now - 100 * DAY,
    syncStatus: 'paused',
    pausedReason: 'inactive',
  });
  fill(gen, yandex, { threads: 15 });

  const lab = addAccount(gen, alice, 'alice@lab.quorvelle.test', {
    createdAt: gen.now - 60 * DAY,
    provider: 'custom',
    layout: DOTTED,
    syncStatus: 'error',
    syncError: 'IMAP login failed: [AUTHENTICATIONFAILED] Invalid credentials',
    credentialsRejected: true,
  });
  nested(gen, lab, ['Lists', 'Vue']);
  fill(gen, lab, { threads: 10 });

  const yahoo = addAccount(gen, bob, 'bob.stone@yahoo.com', { createdAt: gen.now - 2 * DAY + HOUR });
  fill(gen, yahoo, { threads: 10 });

  await fillers(gen, 70);
  if (options.largeMailbox > 0) signIns.push(await largeMailbox(gen, options.largeMailbox));
  return signIns;
}

/** What a new mailbox's first sync finds: a few conversations and a greeting. */
export function firstSyncMail(state: ServiceState, account: StoredAccount): void {
  const user = state.users.get(account.userId);
  const gen: Generator = { state, random: pseudoRandom(account.id.length * 7919 + state.messages.size), now: state.now() };
  const owner: Owner = { account, me: { name: user?.displayName ?? '', email: account.email }, folders: folderSet(state, account) };
  if (!owner.folders.byRole.has('inbox') || !owner.folders.byRole.has('sent')) return;
  for (let i = 0; i < 6; i += 1) conversation(gen, owner, { start: gen.now - (i + 1) * 9 * HOUR });
  addMessage(state, role(owner, 'inbox'), {
    from: { name: 'Quorvelle Team', email: 'team@quorvelle.test' },
    to: [owner.me],
    subject: 'Your mailbox is connected',
    text: `${account.email} is now synced with Quorvelle.`,
    date: gen.now - 60_000,
    seen: false,
  });
}
