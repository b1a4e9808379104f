import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import MessageListItem from '@/components/mail/MessageListItem.vue';
import type { Address } from '@/api';
import { setLocale } from '@/i18n';
import { row } from '../../mail/fixtures';

beforeEach(() => {
  setActivePinia(createPinia());
  setLocale('en');
});
afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
});

function item(props: Record<string, unknown> = {}, message = row('m1')) {
  const wrapper = mount(MessageListItem, {
    attachTo: document.body,
    props: {
      message,
      selected: false,
      active: false,
      previewLines: 2,
      accountColor: '',
      accountName: 'Work',
      showAccount: false,
      swipeOpen: false,
      inTrash: false,
      ...props,
    },
  });
  const shell = wrapper.element as HTMLElement;
  shell.setPointerCapture = vi.fn();
  shell.releasePointerCapture = vi.fn();
  shell.hasPointerCapture = vi.fn(() => true);
  return { wrapper, shell, button: shell.querySelector<HTMLButtonElement>('[data-id]')! };
}

function pointer(target: Element, type: string, x: number, y: number, pointerType = 'touch') {
  target.dispatchEvent(
    new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerType, pointerId: 3, isPrimary: true, button: 0 }),
  );
}

function drag(target: Element, dx: number, pointerType = 'touch') {
  pointer(target, 'pointerdown', 300, 100, pointerType);
  pointer(target, 'pointermove', 300 + Math.sign(dx) * 12, 100, pointerType);
  pointer(target, 'pointermove', 300 + dx, 100, pointerType);
  pointer(target, 'pointerup', 300 + dx, 100, pointerType);
}

describe('MessageListItem', () => {
  it.each([
    ['a swipe to -70 px opens the panel', -70, 'touch', [[true]], true],
    ['a swipe to -69 px closes it again', -69, 'touch', [[false]], true],
    ['a mouse drag never swipes', -150, 'mouse', undefined, false],
  ])('%s', (_name, dx, type, swipes, starts) => {
    const { wrapper, button } = item();
    drag(button, dx, type);
    expect(wrapper.emitted('swipe')).toEqual(swipes);
    expect(wrapper.emitted('swipeStart') !== undefined).toBe(starts);
  });

  it('a click just after a drag is ignored, a later one opens the row', () => {
    vi.useFakeTimers();
    const { wrapper, button } = item();
    drag(button, -30);
    button.click();
    expect(wrapper.emitted('click')).toBeUndefined();
    vi.advanceTimersByTime(401);
    button.click();
    expect(wrapper.emitted('click')).toHaveLength(1);
  });

  it('a click on an open row only closes its panel', () => {
    const { wrapper, button } = item({ swipeOpen: true });
    button.click();
    expect(wrapper.emitted('swipe')).toEqual([[false]]);
    expect(wrapper.emitted('click')).toBeUndefined();
  });

  it('the panel is inert and hidden from assistive technology while closed', () => {
    const closed = item().shell;
    expect(closed.querySelector('[aria-hidden]')?.getAttribute('aria-hidden')).toBe('true');
    expect(closed.querySelector('[inert]')).not.toBeNull();
    const { shell } = item({ swipeOpen: true });
    expect(shell.querySelector('[inert]')).toBeNull();
    const labels = [...shell.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label'));
    expect(labels).toEqual(['Mark as unread', 'Mute sender', 'Delete']);
  });

  it('a row at rest carries no panel buttons; a finger moving it aside brings them, and closing drops them', async () => {
    const { wrapper, shell, button } = item();
    const panelButtons = () => shell.querySelectorAll('[inert] button, [aria-hidden] button, button[aria-label]').length;
    expect(panelButtons()).toBe(0);
    pointer(button, 'pointerdown', 300, 100);
    pointer(button, 'pointermove', 288, 100);
    pointer(button, 'pointermove', 240, 100);
    await wrapper.vm.$nextTick();
    expect([...shell.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label'))).toEqual([
      'Mark as unread',
      'Mute sender',
      'Delete',
    ]);
    pointer(button, 'pointerup', 240, 100);
    // The row's props are not typed through the .vue import here.
    await wrapper.setProps({ swipeOpen: false } as object);
    expect(panelButtons()).toBe(0);
  });

  it('the panel buttons act and close the panel; in the Trash Delete means for good', async () => {
    const { wrapper, shell } = item({ swipeOpen: true, inTrash: true }, row('m1', { seen: false }));
    const buttons = [...shell.querySelectorAll<HTMLButtonElement>('button[aria-label]')];
    expect(buttons.map((b) => b.getAttribute('aria-label'))).toEqual(['Mark as read', 'Mute sender', 'Delete permanently']);
    buttons[2]!.click();
    expect(wrapper.emitted('act')).toEqual([['trash']]);
    expect(wrapper.emitted('swipe')).toEqual([[false]]);
  });

  it.each<[string, Partial<ReturnType<typeof row>>, string]>([
    [
      'a conversation names the first word of its first three participants',
      {
        thread: {
          count: 4,
          unread: 1,
          ids: ['m1', 'm2', 'm3', 'm4'],
          participants: [
            { name: ' Ann Lee ', email: 'ann@x.test' },
            { name: '', email: 'bob@x.test' },
            { name: 'Carl', email: 'carl@x.test' },
            { name: 'Dora', email: 'dora@x.test' },
          ] satisfies Address[],
        },
      },
      'Ann, bob, Carl',
    ],
    ['a sender without name or address reads (No subject)', { from: { name: '', email: '' } }, '(No subject)'],
    ['a sender without a name shows the address', { from: { name: '', email: 'eve@x.test' } }, 'eve@x.test'],
  ])('%s', (_name, fields, sender) => {
    const { button } = item({}, row('m1', fields));
    expect(button.querySelector('span.truncate')?.textContent?.trim()).toBe(sender);
  });

  const mine = { name: 'Alice Moreau', email: 'alice@x.test' };
  it.each<[string, boolean, Partial<ReturnType<typeof row>>, string]>([
    ['a sent letter to one person names that person', true, { from: mine, to: [{ name: 'Bob Stone', email: 'bob@x.test' }] }, 'Bob Stone'],
    [
      'a sent letter to several names the first word of the first three',
      true,
      {
        from: mine,
        to: [
          { name: 'Bob Stone', email: 'bob@x.test' },
          { name: '', email: 'carl@x.test' },
          { name: 'Dora Lee', email: 'dora@x.test' },
          { name: 'Eve', email: 'eve@x.test' },
        ],
      },
      'Bob, carl, Dora',
    ],
    [
      'a sent conversation names its recipients, not its participants',
      true,
      { from: mine, to: [{ name: '', email: 'bob@x.test' }], thread: { count: 2, unread: 0, ids: ['m1', 'm2'], participants: [mine] } },
      'bob@x.test',
    ],
    ['a sent row without recipients still names the sender', true, { from: mine, to: [] }, 'Alice Moreau'],
    ['a received letter names the sender, whoever it went to', false, { from: mine, to: [{ name: 'Bob', email: 'bob@x.test' }] }, 'Alice Moreau'],
  ])('%s', (_name, outgoing, fields, shown) => {
    const { button } = item({ outgoing }, row('m1', fields));
    expect(button.querySelector('span.truncate')?.textContent?.trim()).toBe(shown);
  });

  it('announces its state and marks unread rows', () => {
    const { button } = item({ selected: true, active: true }, row('m1', { seen: false, flagged: true }));
    expect(button.getAttribute('aria-current')).toBe('true');
    expect(button.querySelector('.sr-only')?.textContent).toBe('Unread, Flagged, Selected');
    expect(button.querySelector('.bg-unread')).not.toBeNull();
  });

  it.each([
    [0, 0],
    [3, 3],
  ])('with %i preview lines keeps room for %i lines', (lines, clamp) => {
    const { button } = item({ previewLines: lines }, row('m1', { snippet: 'Hello there' }));
    const preview = [...button.querySelectorAll<HTMLElement>('span')].find((span) => span.textContent?.trim() === 'Hello there');
    if (clamp === 0) expect(preview).toBeUndefined();
    // Short snippets keep the row's height: the preview holds its lines' room.
    else expect(preview?.getAttribute('style')).toContain(`min-height: calc(${clamp} * var(--row-preview-line`);
  });
});
