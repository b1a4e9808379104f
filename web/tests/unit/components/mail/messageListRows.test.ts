import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defineComponent, h, nextTick, onUpdated, ref } from 'vue';
import MessageListRows from '@/components/mail/MessageListRows.vue';
import { setLocale } from '@/i18n';
import { row } from '../../mail/fixtures';

beforeEach(() => {
  setActivePinia(createPinia());
  setLocale('en');
});
afterEach(() => {
  document.body.innerHTML = '';
});

const PITCH = 86;
const rows = Array.from({ length: 1000 }, (_, i) => row(`m${i}`, { subject: `Subject ${i}` }));

/** The rows inside a stand-in pane that counts its own renders, as the list pane holds them. */
function pane() {
  const top = ref(0);
  const height = ref(860);
  let paneRenders = 0;
  const Pane = defineComponent({
    setup() {
      onUpdated(() => {
        paneRenders += 1;
      });
      const scroll = { top, height };
      return () =>
        h('div', { role: 'list' }, [
          h(MessageListRows, {
            rows,
            scroll,
            pitch: PITCH,
            selectedIds: new Set<string>(),
            activeId: null,
            previewLines: 2,
            showAccount: false,
            swipeRowId: null,
            menuRowId: null,
            accountName: () => '',
            accountColor: () => '',
            inTrash: () => false,
            outgoing: () => false,
            firstRow: () => undefined,
          }),
        ]);
    },
  });
  const wrapper = mount(Pane, { attachTo: document.body });
  const root = wrapper.element as HTMLElement;
  const ids = () => [...root.querySelectorAll('[data-id]')].map((element) => element.getAttribute('data-id'));
  const spacers = () =>
    [...root.querySelectorAll<HTMLElement>(':scope > [aria-hidden="true"]')].map((element) => element.style.height);
  return { top, ids, spacers, renders: () => paneRenders };
}

describe('the rendered window of the message list', () => {
  it.each([
    [0, 0, 18],
    [PITCH * 100, 92, 118],
    [PITCH * 995, 987, 1000],
  ])('scrolled to %i px renders rows %i to %i between spacers', async (scrollTop, start, end) => {
    const list = pane();
    list.top.value = scrollTop;
    await nextTick();
    const ids = list.ids();
    expect(ids[0]).toBe(`m${start}`);
    expect(ids).toHaveLength(end - start);
    expect(list.spacers()).toEqual([`${start * PITCH}px`, `${(1000 - end) * PITCH}px`]);
  });

  it('follows the scroll position without rendering the pane around it again', async () => {
    const list = pane();
    for (let step = 1; step <= 5; step += 1) {
      list.top.value = step * 200;
      await nextTick();
    }
    expect(list.ids()[0]).toBe(`m${Math.floor(1000 / PITCH) - 8}`);
    expect(list.renders()).toBe(0);
  });
});
