import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { TooltipProvider } from 'reka-ui';
import { defineComponent, h } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import type { Account } from '@/api';
import FolderSidebar from '@/components/mail/FolderSidebar.vue';
import { setLocale } from '@/i18n';
import { useMailStore, type Selection } from '@/stores/mail';
import { folder } from '../../mail/fixtures';

const FOLDERS = 600;
const PITCH = 36;

let mounted: VueWrapper | undefined;

beforeEach(() => {
  setActivePinia(createPinia());
  setLocale('en');
  localStorage.clear();
});

afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = '';
});

const account: Account = {
  id: 'acc-1',
  email: 'me@example.test',
  displayName: '',
  senderName: '',
  color: '',
  syncStatus: 'idle',
  syncError: '',
  pausedReason: null,
  lastSyncedAt: null,
  authType: 'password',
  provider: '',
};

/** A sidebar over one mailbox of `FOLDERS` folders f1..fN, in that order, the given one active. */
async function sidebar(activeId: string) {
  const mail = useMailStore();
  mail.accounts = [account];
  mail.folders = Array.from({ length: FOLDERS }, (_, i) =>
    folder({ id: `f${i + 1}`, name: `Folder ${String(i + 1).padStart(4, '0')}`, sortOrder: i }),
  );
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:any(.*)*', component: { render: () => null } }] });
  const selection: Selection = { kind: 'folder', folderId: activeId };
  const Host = defineComponent({ setup: () => () => h(TooltipProvider, () => h(FolderSidebar, { selection })) });
  mounted = mount(Host, { global: { plugins: [router] }, attachTo: document.body });
  await flushPromises();
  const scroller = document.querySelector<HTMLElement>('[data-testid="folder-sidebar"] .overflow-y-auto')!;
  // The test's document lays nothing out: the scroller is 400 px high and scrolled where the test says.
  Object.defineProperty(scroller, 'clientHeight', { configurable: true, get: () => 400 });
  let top = 0;
  Object.defineProperty(scroller, 'scrollTop', {
    configurable: true,
    get: () => top,
    set: (value: number) => {
      top = value;
    },
  });
  return {
    scroller,
    async scrollTo(y: number) {
      top = y;
      scroller.dispatchEvent(new Event('scroll'));
      await flushPromises();
    },
  };
}

function renderedIds(): string[] {
  return [...document.querySelectorAll<HTMLElement>('[data-folder-id]')].map((row) => row.dataset.folderId!);
}

function row(id: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`[data-folder-id="${id}"]`);
}

function focusedId(): string | undefined {
  return (document.activeElement as HTMLElement | null)?.closest<HTMLElement>('[data-folder-id]')?.dataset.folderId;
}

async function press(key: string, shiftKey = false) {
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }));
  await flushPromises();
}

describe('the virtual folder rows', () => {
  it('render only the rows near the visible part, each saying its place in the whole list, in list order', async () => {
    const view = await sidebar('f1');
    const list = document.querySelector<HTMLElement>('[data-folder-rows="acc-1"]')!;
    expect(list.style.height).toBe(`${FOLDERS * PITCH}px`);
    expect(renderedIds().length).toBeLessThan(60);

    await view.scrollTo(300 * PITCH);
    const ids = renderedIds();
    expect(ids).toContain('f301');
    expect(ids.length).toBeLessThan(60);
    const places = [...list.querySelectorAll('li')].map((item) => Number(item.getAttribute('aria-posinset')));
    expect(places).toEqual([...places].sort((a, b) => a - b));
    expect(new Set([...list.querySelectorAll('li')].map((item) => item.getAttribute('aria-setsize')))).toEqual(new Set([`${FOLDERS}`]));
    const item = row('f301')!.closest('li')!;
    expect(item.getAttribute('aria-posinset')).toBe('301');
    expect(item.style.top).toBe(`${300 * PITCH}px`);
  });

  it('keep the focused active folder and its focus when it is scrolled out of view, and the keyboard goes on in list order', async () => {
    const view = await sidebar('f1');
    row('f1')!.focus();
    expect(focusedId()).toBe('f1');

    await view.scrollTo(400 * PITCH);
    // Still in the document, still focused, still the active one; the rows between are not rendered.
    expect(focusedId()).toBe('f1');
    expect(row('f1')!.getAttribute('aria-current')).toBe('page');
    expect(row('f2')).toBeNull();
    expect(renderedIds().slice(0, 2)).toEqual(['f1', renderedIds()[1]]);
    expect(Number(renderedIds()[1]!.slice(1))).toBeGreaterThan(300);

    // Down goes to the next folder of the list, not to the next row in the document.
    await press('ArrowDown');
    expect(focusedId()).toBe('f2');
    await press('ArrowUp');
    expect(focusedId()).toBe('f1');

    // Tab leaves a row by its menu button and lands on the next row, rendered or not.
    row('f1')!.querySelector<HTMLElement>('[data-folder-menu]')!.focus();
    await view.scrollTo(400 * PITCH);
    expect(row('f2')).toBeNull();
    await press('Tab');
    expect(focusedId()).toBe('f2');
    expect(document.activeElement).toBe(row('f2'));
    // Shift+Tab from a row goes back to the row before it, rendered or not.
    await press('ArrowDown');
    expect(focusedId()).toBe('f3');
    await view.scrollTo(400 * PITCH);
    expect(row('f2')).toBeNull();
    await press('Tab', true);
    expect(document.activeElement).toBe(row('f2'));

    await press('End');
    expect(focusedId()).toBe(`f${FOLDERS}`);
    await press('Home');
    expect(focusedId()).toBe('f1');
  });

  it('keep an active folder far down rendered, so it can be reached and shown as the current page', async () => {
    await sidebar('f500');
    expect(row('f500')?.getAttribute('aria-current')).toBe('page');
    expect(row('f499')).toBeNull();
    row('f500')!.focus();
    await press('ArrowUp');
    expect(focusedId()).toBe('f499');
  });
});
