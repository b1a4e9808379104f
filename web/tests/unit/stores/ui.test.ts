import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import ToastStack from '@/components/ToastStack.vue';
import { useUiStore, type ComposeRequest } from '@/stores/ui';

beforeEach(() => {
  setActivePinia(createPinia());
});

afterEach(() => {
  vi.useRealTimers();
});

describe('compose and settings', () => {
  it.each<[string, ComposeRequest | undefined, ComposeRequest]>([
    ['an empty new letter by default', undefined, { mode: 'new' }],
    ['a request without a mode as new', { subject: 'Hi', to: [{ name: '', email: 'a@x.y' }] }, { mode: 'new', subject: 'Hi', to: [{ name: '', email: 'a@x.y' }] }],
    ['the mode the request names', { mode: 'forward', accountId: 'acc1' }, { mode: 'forward', accountId: 'acc1' }],
  ])('compose opens %s and closes the drawer', (_name, request, expected) => {
    const ui = useUiStore();
    ui.sidebarOpen = true;
    if (request === undefined) ui.compose();
    else ui.compose(request);
    expect(ui.composeDraft).toEqual(expected);
    expect(ui.composeOpen).toBe(true);
    expect(ui.sidebarOpen).toBe(false);
  });

  it.each([
    [undefined, 'general'],
    ['devices', 'devices'],
  ] as const)('openSettings(%s) opens the tab %s and closes the drawer', (tab, expected) => {
    const ui = useUiStore();
    ui.sidebarOpen = true;
    if (tab === undefined) ui.openSettings();
    else ui.openSettings(tab);
    expect(ui.settingsTab).toBe(expected);
    expect(ui.settingsOpen).toBe(true);
    expect(ui.sidebarOpen).toBe(false);
  });

  it('starts with everything closed and empty', () => {
    const ui = useUiStore();
    expect({
      composeOpen: ui.composeOpen,
      composeDraft: ui.composeDraft,
      settingsOpen: ui.settingsOpen,
      settingsTab: ui.settingsTab,
      addAccountOpen: ui.addAccountOpen,
      sidebarOpen: ui.sidebarOpen,
      toasts: ui.toasts,
      update: ui.update,
      updating: ui.updating,
      moveTarget: ui.moveTarget,
      prompt: ui.prompt,
      preview: ui.preview,
    }).toEqual({
      composeOpen: false,
      composeDraft: {},
      settingsOpen: false,
      settingsTab: 'general',
      addAccountOpen: false,
      sidebarOpen: false,
      toasts: [],
      update: null,
      updating: false,
      moveTarget: null,
      prompt: null,
      preview: null,
    });
  });
});

describe('toasts', () => {
  it('numbers toasts from 1 and replaces the list on each change', () => {
    vi.useFakeTimers();
    const ui = useUiStore();
    const before = ui.toasts;
    ui.toast('Saved', 'success');
    const afterFirst = ui.toasts;
    ui.toast('Offline');
    expect(afterFirst).not.toBe(before);
    expect(ui.toasts).not.toBe(afterFirst);
    expect(ui.toasts).toEqual([
      { id: 1, text: 'Saved', kind: 'success' },
      { id: 2, text: 'Offline', kind: 'info' },
    ]);
  });

  it('removes each default toast 3.5 s after it was raised, independently', () => {
    vi.useFakeTimers();
    const ui = useUiStore();
    ui.toast('first');
    vi.advanceTimersByTime(1000);
    ui.toast('second');

    vi.advanceTimersByTime(2499);
    expect(ui.toasts.map((toast) => toast.text)).toEqual(['first', 'second']);
    vi.advanceTimersByTime(1);
    expect(ui.toasts.map((toast) => toast.text)).toEqual(['second']);
    vi.advanceTimersByTime(999);
    expect(ui.toasts.map((toast) => toast.text)).toEqual(['second']);
    vi.advanceTimersByTime(1);
    expect(ui.toasts).toEqual([]);
  });

  it('keeps a toast for its own duration', () => {
    vi.useFakeTimers();
    const ui = useUiStore();
    ui.toast('Open in the other account', 'info', 8000);
    ui.toast('short', 'error', 100);
    vi.advanceTimersByTime(100);
    expect(ui.toasts.map((toast) => toast.text)).toEqual(['Open in the other account']);
    vi.advanceTimersByTime(7899);
    expect(ui.toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(ui.toasts).toHaveLength(0);
  });
});

describe('ask', () => {
  it('opens the question with its defaults', () => {
    const ui = useUiStore();
    void ui.ask({ title: 'New folder', label: 'Folder name' });
    expect(ui.prompt).toMatchObject({ title: 'New folder', label: 'Folder name', value: '', confirm: 'OK', danger: false });
  });

  it.each([
    ['the trimmed text', '  Projects  ', 'Projects'],
    ['null for an empty entry', '', null],
    ['null for blanks only', '   ', null],
    ['null on cancel', null, null],
  ])('answers %s', async (_name, entered, expected) => {
    const ui = useUiStore();
    const answer = ui.ask({ title: 'New folder', label: 'Folder name', confirm: 'Save', danger: true });
    expect(ui.prompt).toMatchObject({ confirm: 'Save', danger: true });
    ui.prompt?.resolve(entered);
    await expect(answer).resolves.toBe(expected);
  });

  it.each([
    ['without a value gives null', undefined, null],
    ['with a value gives that value', 'delete', 'delete'],
  ])('a question without a label confirmed at once %s', async (_name, value, expected) => {
    const ui = useUiStore();
    const answer = ui.ask(value === undefined ? { title: 'Delete folder?' } : { title: 'Delete folder?', value });
    expect(ui.prompt?.label).toBeUndefined();
    ui.prompt?.resolve(ui.prompt.value);
    await expect(answer).resolves.toBe(expected);
  });

  it('cancels an unanswered question when another is asked', async () => {
    const ui = useUiStore();
    const first = ui.ask({ title: 'First', value: 'x' });
    const second = ui.ask({ title: 'Second', value: 'y' });
    await expect(first).resolves.toBeNull();
    expect(ui.prompt?.title).toBe('Second');
    ui.prompt?.resolve('y');
    await expect(second).resolves.toBe('y');
  });
});

describe('ToastStack', () => {
  it('shows the toasts oldest first with the icon of their kind', async () => {
    const ui = useUiStore();
    const wrapper = mount(ToastStack);
    ui.toast('Sent', 'success');
    ui.toast('Could not send', 'error');
    ui.toast('Copied');
    await nextTick();
    const toasts = wrapper.findAll('[data-slot="toast"]');
    expect(toasts.map((toast) => toast.text())).toEqual(['Sent', 'Could not send', 'Copied']);
    expect(toasts.map((toast) => toast.attributes('data-kind'))).toEqual(['success', 'error', 'info']);
    expect(toasts.map((toast) => toast.get('svg').classes().find((name) => name.startsWith('text-')))).toEqual([
      'text-brand-ink',
      'text-destructive',
      'text-muted-foreground',
    ]);
    expect(toasts[1]?.attributes('role')).toBe('alert');
    expect(toasts[0]?.classes()).toContain('selectable');
  });
});
