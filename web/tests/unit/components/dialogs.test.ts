import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, type Component } from 'vue';
import PromptDialog from '@/components/app/PromptDialog.vue';
import MoveDialog from '@/components/mail/MoveDialog.vue';
import { useOpenedOnce } from '@/composables/mail/useOpenedOnce';
import { setLocale } from '@/i18n';
import { useMailStore } from '@/stores/mail';
import { useUiStore } from '@/stores/ui';
import { folder } from '../mail/fixtures';

let mounted: VueWrapper | undefined;

/** A host that mounts the dialog when it first opens, as the mail page does. */
function mountOnFirstOpen(dialog: Component, open: () => boolean): VueWrapper {
  const Host = defineComponent({
    setup() {
      const used = useOpenedOnce(open);
      return () => (used.value ? h(dialog) : null);
    },
  });
  return mount(Host, { attachTo: document.body });
}

beforeEach(() => {
  setActivePinia(createPinia());
  setLocale('en');
});

afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function input(): HTMLInputElement | null {
  return document.body.querySelector('[role="dialog"] input');
}

function button(text: string): HTMLButtonElement {
  const found = [...document.body.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find(
    (candidate) => candidate.textContent?.trim() === text,
  );
  if (found === undefined) throw new Error(`no button ${text}`);
  return found;
}

async function ask(options: Parameters<ReturnType<typeof useUiStore>['ask']>[0]) {
  mounted = mount(PromptDialog, { attachTo: document.body });
  const ui = useUiStore();
  const answer = ui.ask(options);
  await flushPromises();
  return { ui, answer };
}

describe('PromptDialog', () => {
  it('shows the label, presets the value and answers the trimmed entry', async () => {
    const { ui, answer } = await ask({ title: 'New folder', label: 'Folder name', value: 'Old', confirm: 'Save' });
    expect(document.body.querySelector('[role="dialog"]')?.textContent).toContain('Folder name');
    const field = input()!;
    expect(field.value).toBe('Old');
    expect(document.activeElement).toBe(field);
    field.value = '  Travel  ';
    field.dispatchEvent(new Event('input'));
    await flushPromises();
    button('Save').click();
    await flushPromises();
    expect(await answer).toBe('Travel');
    expect(ui.prompt).toBeNull();
  });

  it.each([
    ['a plain question with a value answers it', 'x', 'x'],
    ['a plain question with an empty value answers nothing', '', null],
  ])('%s', async (_name, value, expected) => {
    const { answer } = await ask({ title: 'Delete?', value, confirm: 'Delete', danger: true });
    expect(input()).toBeNull();
    expect(button('Delete').dataset.variant).toBe('destructive');
    button('Delete').click();
    expect(await answer).toBe(expected);
  });

  it('mounted by its first question, as the page mounts it, it shows the value with the focus in it', async () => {
    const ui = useUiStore();
    mounted = mountOnFirstOpen(PromptDialog, () => ui.prompt !== null);
    await flushPromises();
    expect(document.body.querySelector('[role="dialog"]')).toBeNull();
    const answer = ui.ask({ title: 'Rename', label: 'Folder name', value: 'Old', confirm: 'Save' });
    await flushPromises();
    expect(input()!.value).toBe('Old');
    expect(document.activeElement).toBe(input());
    button('Save').click();
    expect(await answer).toBe('Old');
  });

  it('Cancel and Escape answer nothing', async () => {
    const first = await ask({ title: 'Name', label: 'Folder name', value: 'keep' });
    button('Cancel').click();
    expect(await first.answer).toBeNull();
    mounted?.unmount();
    document.body.innerHTML = '';
    const second = await ask({ title: 'Name', label: 'Folder name', value: 'keep' });
    input()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await flushPromises();
    expect(await second.answer).toBeNull();
    expect(second.ui.prompt).toBeNull();
  });
});

describe('MoveDialog', () => {
  function open() {
    const mail = useMailStore();
    mail.folders = [
      folder({ id: 'in', name: 'INBOX', role: 'inbox', accountId: 'A' }),
      folder({ id: 'box', name: '[Gmail]', selectable: false, accountId: 'A' }),
      folder({ id: 'w', name: 'Work', accountId: 'A' }),
      folder({ id: 'wc', name: 'Work/Clients', accountId: 'A' }),
      folder({ id: 'other', name: 'Elsewhere', accountId: 'B' }),
    ];
    const act = vi.spyOn(mail, 'act').mockResolvedValue();
    mounted = mount(MoveDialog, { attachTo: document.body });
    const ui = useUiStore();
    ui.moveTarget = { ids: ['m1', 'm2'], accountId: 'A' };
    return { ui, act };
  }

  function options(): string[] {
    return [...document.body.querySelectorAll('[role="option"]')].map((option) => option.id.replace('move-folder-', ''));
  }

  function highlighted(): string | undefined {
    return document.body.querySelector('[role="option"][aria-selected="true"]')?.id.replace('move-folder-', '');
  }

  function key(name: string) {
    input()!.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  }

  it('lists the mailbox’s selectable folders and moves to the one chosen with the keys', async () => {
    const { ui, act } = open();
    await flushPromises();
    expect(options()).toEqual(['in', 'w', 'wc']);
    expect(highlighted()).toBe('in');
    expect(document.activeElement).toBe(input());
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowDown');
    await flushPromises();
    expect(highlighted()).toBe('wc');
    key('ArrowUp');
    await flushPromises();
    key('Enter');
    await flushPromises();
    expect(act).toHaveBeenCalledWith(['m1', 'm2'], 'move', 'w');
    expect(ui.moveTarget).toBeNull();
    expect(ui.toasts.map((toast) => [toast.text, toast.kind])).toEqual([['2 moved', 'success']]);
  });

  it('renders only the options near the visible part of a long list, the highlighted one always, and says where each stands', async () => {
    const mail = useMailStore();
    mail.folders = Array.from({ length: 3000 }, (_, i) => folder({ id: `f${i}`, name: `Archive/${String(i).padStart(4, '0')}`, accountId: 'A' }));
    mounted = mount(MoveDialog, { attachTo: document.body });
    useUiStore().moveTarget = { ids: ['m1'], accountId: 'A' };
    await flushPromises();
    expect(options().length).toBeLessThan(60);
    for (let i = 0; i < 120; i += 1) key('ArrowDown');
    await flushPromises();
    expect(highlighted()).toBe('f120');
    expect(input()!.getAttribute('aria-activedescendant')).toBe('move-folder-f120');
    const option = document.getElementById('move-folder-f120')!;
    expect([option.getAttribute('aria-posinset'), option.getAttribute('aria-setsize')]).toEqual(['121', '3000']);
    expect(options().length).toBeLessThan(80);
    // In list order in the document, whatever was rendered.
    const places = [...document.body.querySelectorAll('[role="option"]')].map((o) => Number(o.getAttribute('aria-posinset')));
    expect(places).toEqual([...places].sort((a, b) => a - b));
  });

  it('filters by label or path and highlights the first row again', async () => {
    open();
    await flushPromises();
    key('ArrowDown');
    const field = input()!;
    field.value = 'CLIENTS';
    field.dispatchEvent(new Event('input'));
    await flushPromises();
    expect(options()).toEqual(['wc']);
    expect(highlighted()).toBe('wc');
    field.value = 'nothing like it';
    field.dispatchEvent(new Event('input'));
    await flushPromises();
    expect(options()).toEqual([]);
    expect(document.body.querySelector('[role="dialog"]')?.textContent).toContain('Nothing found');
  });

  it('mounted by its first opening, as the page mounts it, it starts empty with the focus in the search', async () => {
    const mail = useMailStore();
    mail.folders = [folder({ id: 'in', name: 'INBOX', role: 'inbox', accountId: 'A' }), folder({ id: 'w', name: 'Work', accountId: 'A' })];
    const ui = useUiStore();
    mounted = mountOnFirstOpen(MoveDialog, () => ui.moveTarget !== null);
    await flushPromises();
    expect(document.body.querySelector('[role="dialog"]')).toBeNull();
    ui.moveTarget = { ids: ['m1'], accountId: 'A' };
    await flushPromises();
    expect(options()).toEqual(['in', 'w']);
    expect(highlighted()).toBe('in');
    expect(document.activeElement).toBe(input());
  });

  it('reopened after a search, it starts again from an empty search', async () => {
    const { ui } = open();
    await flushPromises();
    const field = input()!;
    field.value = 'work';
    field.dispatchEvent(new Event('input'));
    await flushPromises();
    key('Escape');
    ui.moveTarget = null;
    await flushPromises();
    ui.moveTarget = { ids: ['m1'], accountId: 'A' };
    await flushPromises();
    expect(input()!.value).toBe('');
    expect(options()).toEqual(['in', 'w', 'wc']);
  });

  it('a refused move shows the error', async () => {
    const { ui, act } = open();
    act.mockRejectedValue(new Error('Folder is gone'));
    await flushPromises();
    key('Enter');
    await flushPromises();
    expect(ui.toasts.map((toast) => [toast.text, toast.kind])).toEqual([['Folder is gone', 'error']]);
  });
});
