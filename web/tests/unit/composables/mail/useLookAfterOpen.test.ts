import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, ref, type Ref } from 'vue';
import { useLookAfterOpen, type LookOptions } from '@/composables/mail/useLookAfterOpen';
import { afterShown, messageShown, readerMounted, SHOWN_WAIT_MS } from '@/mail/shown';

const FRAME_MS = 16;

let scope: ReturnType<typeof effectScope>;
let unmount: (() => void) | null = null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  scope = effectScope();
});

afterEach(async () => {
  scope.stop();
  unmount?.();
  unmount = null;
  // Lets waiters a test left behind run out, so that none holds the next test.
  await vi.advanceTimersByTimeAsync(SHOWN_WAIT_MS);
  vi.useRealTimers();
});

function look(source: Ref<number>, options?: LookOptions): Readonly<Ref<number>> {
  return scope.run(() => useLookAfterOpen(() => source.value, options))!;
}

async function frames(count: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(count * FRAME_MS);
}

describe('a look held while an opened message is on its way to the screen', () => {
  it('follows its source at once with no reader on the page, even during an open', async () => {
    const source = ref(3);
    const shown = look(source, { framesBehind: 1 });
    void afterShown('m1');
    source.value = 2;
    await nextTick();
    expect(shown.value).toBe(2);
  });

  it('keeps the last value until the message opened last is shown, then takes the newest', async () => {
    unmount = readerMounted();
    const source = ref(5);
    const shown = look(source);
    void afterShown('m1');
    source.value = 4;
    await nextTick();
    source.value = 3;
    await nextTick();
    expect(shown.value).toBe(5);
    messageShown('m1');
    await nextTick();
    expect(shown.value).toBe(3);
    // With nothing on its way, a change shows at once.
    source.value = 2;
    await nextTick();
    expect(shown.value).toBe(2);
  });

  it('holds for the open that came last, not for one it replaced', async () => {
    unmount = readerMounted();
    const source = ref(9);
    const shown = look(source);
    void afterShown('m1');
    void afterShown('m2');
    source.value = 8;
    messageShown('m2');
    await nextTick();
    expect(shown.value).toBe(8);
  });

  it('lets go after the longest wait when the message never shows', async () => {
    unmount = readerMounted();
    const source = ref(1);
    const shown = look(source);
    void afterShown('gone');
    source.value = 0;
    await vi.advanceTimersByTimeAsync(SHOWN_WAIT_MS - 1);
    expect(shown.value).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown.value).toBe(0);
  });

  it('a frame behind: changes only after one more frame has been painted', async () => {
    unmount = readerMounted();
    const source = ref(7);
    const list = look(source);
    const sidebar = look(source, { framesBehind: 1 });
    void afterShown('m1');
    source.value = 6;
    messageShown('m1');
    await nextTick();
    expect([list.value, sidebar.value]).toEqual([6, 7]);
    // The first frame's callbacks run before that frame is painted: still the old count.
    await frames(1);
    expect(sidebar.value).toBe(7);
    await frames(1);
    expect(sidebar.value).toBe(6);
  });

  it('a frame behind: a newer change restarts the wait and shows the newest value', async () => {
    unmount = readerMounted();
    const source = ref(10);
    const sidebar = look(source, { framesBehind: 1 });
    source.value = 11;
    await nextTick();
    await frames(1);
    source.value = 12;
    await nextTick();
    await frames(1);
    expect(sidebar.value).toBe(10);
    await frames(1);
    expect(sidebar.value).toBe(12);
  });
});
