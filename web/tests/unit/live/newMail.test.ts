import { describe, expect, it } from 'vitest';
import type { MessageSummary, UserSettings } from '@/api';
import { newMailNotice, type NewMailContext } from '@/live/newMail';

function summary(overrides: Partial<MessageSummary> = {}): MessageSummary {
  return {
    id: 'msg-1',
    accountId: 'acc-1',
    folderId: 'fold-inbox-1',
    threadId: 'thr-1',
    from: { name: 'Dana Reed', email: 'dana@example.test' },
    subject: 'Quarterly plan',
    snippet: 'Here is the plan',
    date: '2026-12-15T10:00:00Z',
    seen: false,
    flagged: false,
    answered: false,
    hasAttachments: false,
    ...overrides,
  };
}

const looking: NewMailContext = {
  settings: {},
  hidden: false,
  focused: true,
  selectedId: 'msg-1',
  userId: 'user-7',
};

describe('whether a new message raises a notification', () => {
  it.each<[string, Partial<NewMailContext>, boolean, boolean]>([
    ['the open message in a focused, visible window', {}, true, false],
    ['the open message while the window is hidden', { hidden: true }, true, true],
    ['the open message while the window has no focus', { focused: false }, true, true],
    ['another message than the open one', { selectedId: 'msg-2' }, true, true],
    ['no message open', { selectedId: null }, true, true],
    ['a frame that does not ask for one', { hidden: true }, false, false],
    ['notifications switched off', { hidden: true, settings: { notifications: false } }, true, false],
    ['a muted sender', { hidden: true, settings: { mutedSenders: ['dana@example.test'] } }, true, false],
    [
      'a muted sender written in other letter case and blanks',
      { hidden: true, settings: { mutedSenders: ['  DANA@Example.TEST '] } },
      true,
      false,
    ],
    ['another sender muted', { hidden: true, settings: { mutedSenders: ['else@example.test'] } }, true, true],
  ])('%s', (_name, context, notify, shown) => {
    const notice = newMailNotice({ message: summary(), notify }, { ...looking, ...context });
    expect(notice !== null).toBe(shown);
  });

  it.each([
    ['no data', null],
    ['data without a message', { notify: true }],
    ['a message without an id', { message: { subject: 'x' }, notify: true }],
  ])('ignores a frame with %s', (_name, data) => {
    expect(newMailNotice(data, { ...looking, hidden: true })).toBeNull();
  });
});

describe('what the notification says', () => {
  const hidden = { ...looking, hidden: true };

  it.each<[string, Partial<MessageSummary>, string, string]>([
    ['name and subject', {}, 'Dana Reed', 'Quarterly plan'],
    ['the name trimmed', { from: { name: '  Dana  ', email: 'dana@example.test' } }, 'Dana', 'Quarterly plan'],
    ['the address without a name', { from: { name: ' ', email: 'dana@example.test' } }, 'dana@example.test', 'Quarterly plan'],
    ['the snippet without a subject', { subject: '' }, 'Dana Reed', 'Here is the plan'],
    ['"New message" for both when all is empty', { from: { name: '', email: '' }, subject: '', snippet: '' }, 'New message', 'New message'],
  ])('%s', (_name, overrides, title, body) => {
    const notice = newMailNotice({ message: summary(overrides), notify: true }, hidden);
    expect(notice).toMatchObject({ title, body });
  });

  it.each<[string, string | undefined, string | null, string]>([
    ['an id-shaped folder and the user', 'fold-inbox-1', 'user-7', '/mail/fold-inbox-1/msg-1?user=user-7'],
    ['a folder that is not id-shaped', 'INBOX/Sub folder', 'user-7', '/mail/inbox/msg-1?user=user-7'],
    ['an empty folder', '', 'user-7', '/mail/inbox/msg-1?user=user-7'],
  ])('links to the message with %s', (_name, folderId, userId, path) => {
    const notice = newMailNotice({ message: summary({ folderId }), notify: true }, { ...hidden, userId });
    expect(notice?.path).toBe(path);
  });

  it('follows the language in force', async () => {
    const { setLocale } = await import('@/i18n');
    setLocale('ru');
    try {
      const settings: UserSettings = {};
      const notice = newMailNotice(
        { message: summary({ from: { name: '', email: '' }, subject: '', snippet: '' }), notify: true },
        { ...hidden, settings },
      );
      expect(notice?.title).not.toBe('New message');
      expect(notice?.title).toBe(notice?.body);
    } finally {
      setLocale('en');
    }
  });
});
