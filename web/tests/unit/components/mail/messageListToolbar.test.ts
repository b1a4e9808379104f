import { mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defineComponent, h, nextTick } from 'vue';
import MessageListToolbar from '@/components/mail/MessageListToolbar.vue';
import { TooltipProvider } from '@/components/ui/tooltip';
import { setLocale } from '@/i18n';
import { useMailStore } from '@/stores/mail';
import { folder } from '../../mail/fixtures';

let mounted: VueWrapper | undefined;

beforeEach(() => {
  setActivePinia(createPinia());
  setLocale('en');
});
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = '';
});

function toolbar(narrow: boolean, selectionCount = 0) {
  const mail = useMailStore();
  mail.folders = [folder({ id: 'in', name: 'INBOX', role: 'inbox', accountId: 'A', unreadCount: 1 })];
  const props = { title: 'Inbox', showMenuButton: false, selectionCount, narrow, phone: false, searchShown: false };
  mounted = mount(
    defineComponent(() => () => h(TooltipProvider, () => h(MessageListToolbar, props))),
    { attachTo: document.body },
  );
  return mail;
}

/** The count and the "mark all read" button: their elements, and whether each is hidden. */
function unreadParts(): { elements: Element[]; text: string; hidden: boolean[] } {
  const button = document.body.querySelector('[aria-label="Mark all as read"]');
  const count = [...document.body.querySelectorAll('span')].find((span) => /\d+ unread/.test(span.textContent ?? ''));
  const elements = [count, button].filter((element): element is Element => element != null);
  return {
    elements,
    text: count?.textContent?.trim() ?? '',
    hidden: elements.map((element) => element.classList.contains('invisible')),
  };
}

describe('MessageListToolbar', () => {
  it.each([
    ['in the header', false],
    ['in the strip of a narrow pane', true],
  ])('hides the unread count and "mark all read" %s once nothing is unread, and shows the same ones again', async (_where, narrow) => {
    const mail = toolbar(narrow);
    const shown = unreadParts();
    expect(shown.elements).toHaveLength(2);
    expect(shown.text).toBe('1 unread');
    expect(shown.hidden).toEqual([false, false]);

    // Taken out of the page, they made the engine repaint the whole window; hidden, they repaint themselves.
    mail.folders[0]!.unreadCount = 0;
    await nextTick();
    const hidden = unreadParts();
    expect(hidden.hidden).toEqual([true, true]);
    expect(hidden.elements.every((element, n) => element === shown.elements[n])).toBe(true);
    // Nor does the hidden button take part in hovers and transitions.
    expect(hidden.elements[1]!.classList).toContain('transition-none');

    mail.folders[0]!.unreadCount = 3;
    await nextTick();
    const again = unreadParts();
    expect(again.text).toBe('3 unread');
    expect(again.hidden).toEqual([false, false]);
    expect(again.elements.every((element, n) => element === shown.elements[n])).toBe(true);
  });

  it('shows the selection instead of the count in the header', () => {
    const mail = toolbar(false, 2);
    expect(mail.currentUnread).toBe(1);
    expect(document.body.textContent).toContain('2 selected');
    expect(document.body.textContent).not.toContain('1 unread');
  });
});
