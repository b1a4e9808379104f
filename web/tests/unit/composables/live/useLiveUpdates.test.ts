import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick } from 'vue';
import { mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import type { User } from '@/api';
import { FakeSocket } from '../../live/fakeSocket';

const mail = vi.hoisted(() => ({
  selectedId: null as string | null,
  applyEvent: vi.fn(),
  loadAccounts: vi.fn(() => Promise.resolve()),
  reload: vi.fn(() => Promise.resolve()),
}));
const shown = vi.hoisted(() => vi.fn((_title: string, _body: string, _path: string) => Promise.resolve()));

vi.mock('@/stores/mail', () => ({ useMailStore: () => mail }));
vi.mock('@/live/notify', () => ({ showLinkNotification: shown }));

const { api } = await import('@/api');
const { useAuthStore } = await import('@/stores/auth');
const { useLiveUpdates } = await import('@/composables/live/useLiveUpdates');

function user(id: string): User {
  return { id, email: `${id}@example.test`, emailVerified: true, isAdmin: false, displayName: id, settings: {} };
}

let wrapper: VueWrapper | null = null;
let visibility: DocumentVisibilityState = 'visible';
let focused = true;

function mountPage(): void {
  wrapper = mount(defineComponent({ setup: () => (useLiveUpdates(), () => h('div')) }));
}

function newMail(id: string, notify = true) {
  const message = {
    id,
    accountId: 'a1',
    folderId: 'inbox',
    threadId: '',
    from: { name: 'Dana', email: 'd@x.test' },
    subject: 'Hi',
    snippet: '',
    date: '2026-01-02T03:04:05.000Z',
    seen: false,
    flagged: false,
    answered: false,
    hasAttachments: false,
  };
  return { type: 'message.new', data: { notify, message } };
}

beforeEach(() => {
  vi.useFakeTimers();
  setActivePinia(createPinia());
  FakeSocket.reset();
  vi.stubGlobal('WebSocket', FakeSocket);
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
  visibility = 'visible';
  focused = true;
  Object.assign(mail, { selectedId: null });
  vi.clearAllMocks();
  api.setToken('token-a');
  useAuthStore().user = user('alice');
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  api.setToken(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('useLiveUpdates', () => {
  it('connects for the signed-in user, hands events to the store, then notifies', () => {
    mountPage();
    const socket = FakeSocket.last();
    socket.open();
    expect(JSON.parse(socket.sent[0]!)).toEqual({ type: 'auth', token: 'token-a' });
    visibility = 'hidden';
    socket.receive(newMail('m1'));
    expect(mail.applyEvent).toHaveBeenCalledWith(newMail('m1'));
    expect(shown).toHaveBeenCalledWith('Dana', 'Hi', '/mail/inbox/m1?user=alice');
    expect(mail.applyEvent.mock.invocationCallOrder[0]!).toBeLessThan(shown.mock.invocationCallOrder[0]!);
  });

  it('does not notify about the message open in the focused, visible window', () => {
    mail.selectedId = 'm1';
    mountPage();
    FakeSocket.last().receive(newMail('m1'));
    expect(mail.applyEvent).toHaveBeenCalled();
    expect(shown).not.toHaveBeenCalled();
  });

  it('applies settings frames to the session and keeps them from the store', () => {
    mountPage();
    FakeSocket.last().receive({ type: 'settings.updated', data: { previewLines: 3 } });
    expect(useAuthStore().settings.previewLines).toBe(3);
    expect(mail.applyEvent).not.toHaveBeenCalled();
  });

  it.each([
    ['a number as the language', { language: 5 }, 'language'],
    ['an unknown language', { language: 'de' }, 'language'],
    ['a text as a switch', { notifications: 'no' }, 'notifications'],
    ['a number as the theme', { theme: 1 }, 'theme'],
    ['preview lines out of range', { previewLines: 7 }, 'previewLines'],
    ['preview lines as a text', { previewLines: '2' }, 'previewLines'],
    ['a signature that is no text', { signature: { html: '<b>x</b>' } }, 'signature'],
    ['a muted sender that is no text', { mutedSenders: ['a@x.test', 5] }, 'mutedSenders'],
    ['muted senders that are no list', { mutedSenders: 'a@x.test' }, 'mutedSenders'],
  ] as const)('a settings frame with %s leaves that key as it was and applies the rest', async (_name, data, key) => {
    const auth = useAuthStore();
    auth.applySettings({ language: 'ru', theme: 'dark', notifications: false, previewLines: 1, signature: 'Al', mutedSenders: ['b@x.test'] });
    const before = auth.settings[key];
    mountPage();
    FakeSocket.last().receive({ type: 'settings.updated', data: { ...data, loadRemoteImages: true } });
    expect(auth.settings[key]).toEqual(before);
    expect(auth.settings.loadRemoteImages).toBe(true);
    const { locale } = await import('@/i18n');
    expect(locale.value).toBe('ru');
  });

  it('takes well-formed muted senders and language from a settings frame', async () => {
    const auth = useAuthStore();
    mountPage();
    FakeSocket.last().receive({ type: 'settings.updated', data: { mutedSenders: ['dana@x.test'], language: 'en' } });
    expect(auth.settings.mutedSenders).toEqual(['dana@x.test']);
    expect(auth.settings.language).toBe('en');
  });

  it('signing out closes the socket and nothing reconnects', async () => {
    mountPage();
    const socket = FakeSocket.last();
    useAuthStore().clear();
    await nextTick();
    expect(socket.closed).toBe(true);
    vi.advanceTimersByTime(120_000);
    expect(FakeSocket.opened).toHaveLength(1);
  });

  it('another user signing in gets a socket of their own and never hears the old one', async () => {
    mountPage();
    const old = FakeSocket.last();
    api.setToken('token-b');
    useAuthStore().user = user('bob');
    await nextTick();
    expect(old.closed).toBe(true);
    const fresh = FakeSocket.last();
    expect(fresh).not.toBe(old);
    fresh.open();
    expect(JSON.parse(fresh.sent[0]!)).toEqual({ type: 'auth', token: 'token-b' });
    old.receive(newMail('alice-message'));
    expect(mail.applyEvent).not.toHaveBeenCalled();
    visibility = 'hidden';
    fresh.receive(newMail('bob-message'));
    expect(shown).toHaveBeenCalledWith('Dana', 'Hi', '/mail/inbox/bob-message?user=bob');
  });

  it('the network coming back and the page becoming visible connect at once', () => {
    mountPage();
    FakeSocket.last().close();
    window.dispatchEvent(new Event('online'));
    expect(FakeSocket.opened).toHaveLength(2);
    FakeSocket.last().close();
    document.dispatchEvent(new Event('visibilitychange'));
    expect(FakeSocket.opened).toHaveLength(3);
  });

  it('a ready after a reconnection reloads accounts and folders, then the list', async () => {
    mountPage();
    FakeSocket.last().receive({ type: 'ready' });
    FakeSocket.last().close();
    vi.advanceTimersByTime(1000);
    FakeSocket.last().receive({ type: 'ready' });
    await vi.runOnlyPendingTimersAsync();
    expect(mail.loadAccounts).toHaveBeenCalledTimes(1);
    expect(mail.reload).toHaveBeenCalledTimes(1);
    expect(mail.loadAccounts.mock.invocationCallOrder[0]!).toBeLessThan(mail.reload.mock.invocationCallOrder[0]!);
  });

  it('a reload after a reconnection that fails keeps the socket, and the next ready tries again', async () => {
    mail.loadAccounts.mockRejectedValueOnce(new Error('offline'));
    mountPage();
    FakeSocket.last().receive({ type: 'ready' });
    FakeSocket.last().close();
    vi.advanceTimersByTime(1000);
    FakeSocket.last().receive({ type: 'ready' });
    await vi.runOnlyPendingTimersAsync();
    expect(mail.reload).not.toHaveBeenCalled();
    expect(FakeSocket.last().closed).toBe(false);
    FakeSocket.last().receive({ type: 'ready' });
    await vi.runOnlyPendingTimersAsync();
    expect(mail.reload).toHaveBeenCalledTimes(1);
  });

  it('leaving the page closes the socket and stops listening', () => {
    mountPage();
    const socket = FakeSocket.last();
    wrapper?.unmount();
    wrapper = null;
    expect(socket.closed).toBe(true);
    window.dispatchEvent(new Event('online'));
    vi.advanceTimersByTime(120_000);
    expect(FakeSocket.opened).toHaveLength(1);
  });
});


describe('a session revoked elsewhere', () => {
  it('a refused socket is checked once over REST; its 401 ends the session as every 401 does', async () => {
    const asked: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        asked.push(new URL(url).pathname);
        return new Response(JSON.stringify({ error: { code: 'unauthorized', message: 'Session ended' } }), { status: 401 });
      }),
    );
    const ended = vi.fn();
    window.addEventListener('quorvelle:unauthorized', ended);
    mountPage();
    FakeSocket.last().open();
    FakeSocket.last().close(4401);
    await vi.waitFor(() => expect(ended).toHaveBeenCalledTimes(1));
    expect(asked).toEqual(['/api/v1/me']);
    expect(api.token).toBeNull();
    // Nothing reconnects without a token: no storm of sockets or requests.
    vi.advanceTimersByTime(120_000);
    expect(FakeSocket.opened).toHaveLength(1);
    expect(asked).toHaveLength(1);
    window.removeEventListener('quorvelle:unauthorized', ended);
  });

  it('a session the service still takes leaves the socket reconnecting, with no second check', async () => {
    const asked: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        asked.push(new URL(url).pathname);
        return new Response(JSON.stringify({ user: user('alice'), session: { id: 's1' } }), { status: 200 });
      }),
    );
    mountPage();
    FakeSocket.last().open();
    FakeSocket.last().close(4401);
    await vi.waitFor(() => expect(asked).toHaveLength(1));
    vi.advanceTimersByTime(1000);
    FakeSocket.last().close(4401);
    vi.advanceTimersByTime(2000);
    expect(FakeSocket.opened).toHaveLength(3);
    expect(asked).toEqual(['/api/v1/me']);
    expect(api.token).toBe('token-a');
  });
});
