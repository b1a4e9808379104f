import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { useVirtualRows } from '@/composables/mail/useVirtualRows';

// A ResizeObserver that records what it is asked to watch.
function recordingObserver() {
  const calls: Array<[string, Element]> = [];
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe(target: Element) {
        calls.push(['observe', target]);
      }
      unobserve(target: Element) {
        calls.push(['unobserve', target]);
      }
      disconnect() {}
    },
  );
  return calls;
}

function host() {
  let rows!: ReturnType<typeof useVirtualRows>;
  const wrapper = mount(
    defineComponent({
      setup() {
        rows = useVirtualRows(ref<HTMLElement | null>(null), ref(2));
        return () => h('div');
      },
    }),
    { attachTo: document.body },
  );
  return { rows, wrapper };
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

describe('measuring the row pitch', () => {
  it('keeps watching one row while it stays in the document, and moves on once it left', () => {
    const calls = recordingObserver();
    const { rows, wrapper } = host();
    const [a, b, c] = ['a', 'b', 'c'].map((id) => {
      const row = document.createElement('div');
      row.dataset.id = id;
      document.body.append(row);
      return row;
    });
    rows.observeFirstRow(a);
    // The window scrolled: another row is first, the measured one still shows.
    rows.observeFirstRow(b);
    rows.observeFirstRow(null);
    expect(calls).toEqual([['observe', a]]);
    a!.remove();
    rows.observeFirstRow(c);
    expect(calls).toEqual([
      ['observe', a],
      ['unobserve', a],
      ['observe', c],
    ]);
    wrapper.unmount();
  });
});
