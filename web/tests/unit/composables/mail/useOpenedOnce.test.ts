import { nextTick, ref } from 'vue';
import { describe, expect, it } from 'vitest';
import { useOpenedOnce } from '@/composables/mail/useOpenedOnce';

describe('useOpenedOnce', () => {
  it.each([
    ['never opened', false, [false, false], [false, false, false]],
    ['opened, then closed', false, [true, false], [false, true, true]],
    ['closed, opened later', false, [false, false, true], [false, false, false, true]],
    ['already open at the start, then closed', true, [false, true, false], [true, true, true, true]],
  ])('%s', (_name, initial, changes, expected) => {
    const open = ref(initial);
    const opened = useOpenedOnce(() => open.value);
    const seen = [opened.value];
    for (const change of changes) {
      open.value = change;
      // Read at once: the flag follows in step, before any render.
      seen.push(opened.value);
    }
    expect(seen).toEqual(expected);
  });

  it('follows a source made of several values', async () => {
    const target = ref<string | null>(null);
    const opened = useOpenedOnce(() => target.value !== null);
    target.value = 'm1';
    await nextTick();
    target.value = null;
    await nextTick();
    expect(opened.value).toBe(true);
  });
});
