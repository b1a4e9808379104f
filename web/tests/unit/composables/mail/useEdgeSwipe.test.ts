import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { useEdgeSwipe } from '@/composables/mail/useEdgeSwipe';

let mounted: VueWrapper | undefined;

afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = '';
  vi.useRealTimers();
});

function setup(enabledAtStart = true) {
  const enabled = ref(enabledAtStart);
  const opened = vi.fn();
  const clicked = vi.fn();
  const Host = defineComponent(() => {
    const edge = useEdgeSwipe(enabled, opened);
    return () =>
      h(
        'div',
        {
          id: 'root',
          onPointerdownCapture: edge.down,
          onPointermove: edge.move,
          onPointerup: edge.up,
          onPointercancel: edge.cancel,
          onLostpointercapture: edge.lost,
          onClickCapture: edge.click,
        },
        [h('header', [h('span', { id: 'in-header' })]), h('button', { id: 'inside', onClick: clicked })],
      );
  });
  mounted = mount(Host, { attachTo: document.body });
  const root = document.getElementById('root')!;
  root.getBoundingClientRect = () => ({ left: 0, top: 0, right: 800, bottom: 600, width: 800, height: 600, x: 0, y: 0, toJSON: () => ({}) });
  root.setPointerCapture = vi.fn();
  root.releasePointerCapture = vi.fn();
  root.hasPointerCapture = vi.fn(() => true);
  return { enabled, opened, clicked, root };
}

function pointer(type: string, target: Element, x: number, y: number, pointerType = 'touch', pointerId = 1) {
  const event = new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerType, pointerId, isPrimary: true });
  target.dispatchEvent(event);
  return event;
}

function swipe(target: Element, from: [number, number], path: Array<[number, number]>, pointerType = 'touch') {
  pointer('pointerdown', target, from[0], from[1], pointerType);
  for (const [x, y] of path) pointer('pointermove', target, x, y, pointerType);
  const [x, y] = path[path.length - 1]!;
  pointer('pointerup', target, x, y, pointerType);
}

describe('the left-edge swipe', () => {
  it.each([
    ['a touch from 20 px moving 60 px right opens the drawer', [20, 300], [[32, 301], [80, 304]], 'touch', 1],
    ['a pen works like a finger', [4, 300], [[16, 300], [70, 300]], 'pen', 1],
    ['a touch starting 25 px from the edge never opens it', [25, 300], [[37, 300], [120, 300]], 'touch', 0],
    ['47 px straight right is not enough', [20, 300], [[32, 300], [67, 300]], 'touch', 0],
    ['10 px down first, then right, does not open', [20, 300], [[20, 310], [120, 310]], 'touch', 0],
    ['a mouse drag never opens it', [5, 300], [[17, 300], [150, 300]], 'mouse', 0],
  ] as const)('%s', (_name, from, path, type, calls) => {
    const { opened } = setup();
    swipe(document.getElementById('inside')!, [...from], path.map((p) => [...p] as [number, number]), type);
    expect(opened).toHaveBeenCalledTimes(calls);
  });

  it('a gesture starting in a header is left alone', () => {
    const { opened } = setup();
    swipe(document.getElementById('in-header')!, [5, 20], [[17, 20], [120, 20]]);
    expect(opened).not.toHaveBeenCalled();
  });

  it('does nothing while disabled, and a gesture running when it becomes disabled ends', async () => {
    const off = setup(false);
    swipe(document.getElementById('inside')!, [5, 300], [[17, 300], [120, 300]]);
    expect(off.opened).not.toHaveBeenCalled();
    mounted?.unmount();
    const on = setup(true);
    const target = document.getElementById('inside')!;
    pointer('pointerdown', target, 5, 300);
    pointer('pointermove', target, 17, 300);
    pointer('pointermove', target, 40, 300);
    expect(on.root.setPointerCapture).toHaveBeenCalled();
    on.enabled.value = false;
    await nextTick();
    // The gesture ended there and then: the pointer is let go at once.
    expect(on.root.releasePointerCapture).toHaveBeenCalled();
    // Enabled again before the finger lifts, the ended gesture stays ended.
    on.enabled.value = true;
    await nextTick();
    pointer('pointermove', target, 120, 300);
    pointer('pointerup', target, 120, 300);
    expect(on.opened).not.toHaveBeenCalled();
  });

  it('a second finger cancels the swipe', () => {
    const { opened } = setup();
    const target = document.getElementById('inside')!;
    pointer('pointerdown', target, 5, 300);
    pointer('pointermove', target, 17, 300);
    const touch = new Event('touchstart', { bubbles: true }) as Event & { touches: unknown[] };
    Object.defineProperty(touch, 'touches', { value: [{}, {}] });
    target.dispatchEvent(touch);
    pointer('pointermove', target, 120, 300);
    pointer('pointerup', target, 120, 300);
    expect(opened).not.toHaveBeenCalled();
  });

  it('captures the pointer once horizontal, and swallows a click within 400 ms after', () => {
    vi.useFakeTimers();
    const { opened, clicked, root } = setup();
    const target = document.getElementById('inside')!;
    pointer('pointerdown', target, 5, 300);
    const move = pointer('pointermove', target, 20, 300);
    expect(move.defaultPrevented).toBe(true);
    expect(root.setPointerCapture).toHaveBeenCalledTimes(1);
    pointer('pointermove', target, 90, 300);
    pointer('pointerup', target, 90, 300);
    expect(opened).toHaveBeenCalledTimes(1);
    expect(root.releasePointerCapture).toHaveBeenCalled();
    target.click();
    expect(clicked).not.toHaveBeenCalled();
    vi.advanceTimersByTime(401);
    target.click();
    expect(clicked).toHaveBeenCalledTimes(1);
  });

  it('a cancelled pointer ends the gesture without opening', () => {
    const { opened } = setup();
    const target = document.getElementById('inside')!;
    pointer('pointerdown', target, 5, 300);
    pointer('pointermove', target, 40, 300);
    pointer('pointercancel', target, 40, 300);
    pointer('pointermove', target, 120, 300);
    pointer('pointerup', target, 120, 300);
    expect(opened).not.toHaveBeenCalled();
  });
});
