import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick } from 'vue';
import { mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import type { User } from '@/api';
import { BATCH_WINDOW_MS } from '@/live/eventBatch';
import { FakeSocket } from '../../live/fakeSocket';

const mail = vi.hoisted(() => ({
  selectedId: null as string | null,
  applyEvent: vi.fn(),
  applyEvents: vi.fn(),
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
    subject: `About ${id}`,
    snippet: '',
    date: '2026-01-02T03:04:05.000Z',
    seen: false,
    flagged: false,
    answered: false,
    hasAttachments: false,
  };
  return { type: 'message.new', data: { notify, message } };
}

const counts = (id: string) => ({
  type: 'folder.updated',
  data: { id, accountId: 'a1', name: 'INBOX', delimiter: '/', displayName: 'Inbox', role: 'inbox', unreadCount: 1, sortOrder: 0, selectable: true, lastSyncedAt: null },
});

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


describe('live frames that arrive together', () => {
  it('go to the store as one batch after the first, with one notification, for the newest message due one', () => {
    mountPage();
    const socket = FakeSocket.last();
    visibility = 'hidden';
    socket.receive(newMail('m1'));
    expect(mail.applyEvent).toHaveBeenCalledWith(newMail('m1'));
    expect(shown).toHaveBeenCalledTimes(1);
    for (const frame of [newMail('m2'), counts('inbox'), newMail('m3'), newMail('m4', false), counts('inbox')]) socket.receive(frame);
    expect(mail.applyEvents).not.toHaveBeenCalled();
    vi.advanceTimersByTime(BATCH_WINDOW_MS);
    expect(mail.applyEvents).toHaveBeenCalledTimes(1);
    expect(mail.applyEvents).toHaveBeenCalledWith([newMail('m2'), counts('inbox'), newMail('m3'), newMail('m4', false), counts('inbox')]);
    expect(mail.applyEvent).toHaveBeenCalledTimes(1);
    expect(shown).toHaveBeenCalledTimes(2);
    expect(shown).toHaveBeenLastCalledWith('Dana', 'About m3', '/mail/inbox/m3?user=alice');
  });

  it('waiting when a ready or settings frame comes are handed over before it', () => {
    const applySettings = vi.spyOn(useAuthStore(), 'applySettings');
    mountPage();
    const socket = FakeSocket.last();
    socket.receive(newMail('m1'));
    socket.receive(newMail('m2'));
    expect(mail.applyEvent).toHaveBeenCalledTimes(1);
    socket.receive({ type: 'settings.updated', data: { previewLines: 3 } });
    expect(mail.applyEvent).toHaveBeenLastCalledWith(newMail('m2'));
    expect(mail.applyEvent.mock.invocationCallOrder[1]!).toBeLessThan(applySettings.mock.invocationCallOrder[0]!);
  });

  it('waiting when another user signs in never reach the store', async () => {
    mountPage();
    const socket = FakeSocket.last();
    socket.receive(newMail('m1'));
    socket.receive(newMail('m2'));
    api.setToken('token-b');
    useAuthStore().user = user('bob');
    await nextTick();
    vi.advanceTimersByTime(BATCH_WINDOW_MS * 2);
    expect(mail.applyEvent).toHaveBeenCalledTimes(1);
    expect(mail.applyEvents).not.toHaveBeenCalled();
  });
});
