import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { mount } from '@vue/test-utils';
import { composeRequestFromLink, recipientsFromLink } from '@/links/composeFromLink';
import { hideSplash } from '@/desktop/splash';
import { updateViewportVars, useViewportVars } from '@/composables/app/useViewportVars';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
  document.documentElement.removeAttribute('style');
  document.documentElement.className = '';
});

describe('the splash', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', (step: FrameRequestCallback) => setTimeout(() => step(0), 16));
    document.body.innerHTML = '<div id="startup-splash"></div><div id="app"></div>';
  });

  it('turns transparent after two frames and is removed 250 ms later when its fade never ends', () => {
    document.documentElement.classList.add('dark');
    hideSplash();
    const splash = document.getElementById('startup-splash')!;
    expect(document.documentElement.dataset.startupTheme).toBe('dark');
    vi.advanceTimersByTime(16);
    expect(splash.classList.contains('startup-complete')).toBe(false);
    vi.advanceTimersByTime(16);
    expect(splash.classList.contains('startup-complete')).toBe(true);
    vi.advanceTimersByTime(249);
    expect(splash.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(splash.isConnected).toBe(false);
  });

  it('is removed as soon as its fade ends, keeping the light theme it was painted in', () => {
    hideSplash();
    const splash = document.getElementById('startup-splash')!;
    expect(document.documentElement.dataset.startupTheme).toBe('light');
    vi.advanceTimersByTime(32);
    splash.dispatchEvent(new Event('transitionend'));
    expect(splash.isConnected).toBe(false);
  });

  it('does nothing without a splash', () => {
    document.body.innerHTML = '';
    expect(() => hideSplash()).not.toThrow();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('the viewport variables', () => {
  function viewport(fields: { height: number; offsetTop?: number; scale?: number }) {
    const target = Object.assign(new EventTarget(), { offsetTop: 0, scale: 1, ...fields });
    vi.stubGlobal('visualViewport', target);
    return target;
  }

  const variable = (name: string) => document.documentElement.style.getPropertyValue(name);

  it.each([
    ['no keyboard', 800, 0, 'env(safe-area-inset-bottom, 0px)'],
    ['a keyboard just under the threshold', 650, 0, 'env(safe-area-inset-bottom, 0px)'],
    ['a keyboard over the threshold', 649, 12, '0px'],
  ])('with %s', (_name, height, top, safeBottom) => {
    vi.stubGlobal('innerHeight', 800);
    viewport({ height, offsetTop: top });
    updateViewportVars();
    expect([variable('--viewport-height'), variable('--viewport-top'), variable('--safe-bottom')]).toEqual([
      `${height}px`,
      `${top}px`,
      safeBottom,
    ]);
  });

  it('leaves the variables alone while the page is zoomed', () => {
    viewport({ height: 300, scale: 2 });
    updateViewportVars();
    expect(variable('--viewport-height')).toBe('');
  });

  it('follows resizes in one frame and removes the variables on unmount', () => {
    vi.useFakeTimers();
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (step: FrameRequestCallback) => frames.push(step));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => {
      frames[id - 1] = () => undefined;
    });
    vi.stubGlobal('innerHeight', 800);
    const visual = viewport({ height: 800 });
    const wrapper = mount(defineComponent({ setup: () => (useViewportVars(), () => h('div')) }));
    visual.height = 500;
    visual.dispatchEvent(new Event('resize'));
    visual.dispatchEvent(new Event('scroll'));
    // Only the last scheduled frame runs.
    for (const frame of frames) frame(0);
    expect(variable('--viewport-height')).toBe('500px');
    expect(variable('--safe-bottom')).toBe('0px');
    wrapper.unmount();
    expect([variable('--viewport-height'), variable('--viewport-top'), variable('--safe-bottom')]).toEqual(['', '', '']);
  });
});

describe('a /compose link', () => {
  it('keeps the two plain addresses of "a@b.cd; word; c@d.ef"', () => {
    expect(recipientsFromLink('a@b.cd; word; c@d.ef')).toEqual([
      { email: 'a@b.cd', name: '' },
      { email: 'c@d.ef', name: '' },
    ]);
  });

  it.each([
    ['Ann <ann@x.yz>', []],
    ['a@b', []],
    ['a b@c.de', []],
    [' ann@x.yz ,bob@x.yz', ['ann@x.yz', 'bob@x.yz']],
    ['', []],
  ])('%j keeps %j', (value, kept) => {
    expect(recipientsFromLink(value).map((address) => address.email)).toEqual(kept);
  });

  it('keeps at most 100 addresses a field', () => {
    const many = Array.from({ length: 150 }, (_, i) => `p${i}@x.yz`).join(',');
    const kept = recipientsFromLink(many);
    expect(kept).toHaveLength(100);
    expect(kept.at(-1)?.email).toBe('p99@x.yz');
  });

  it('makes the subject one line and takes the body as plain text', () => {
    expect(
      composeRequestFromLink({ to: 'a@b.cd', cc: 'c@d.ef', subject: 'Hello\r\nthere\n', body: '<b>Hi</b>\nline two' }),
    ).toEqual({
      to: [{ email: 'a@b.cd', name: '' }],
      cc: [{ email: 'c@d.ef', name: '' }],
      bcc: [],
      subject: 'Hello  there ',
      text: '<b>Hi</b>\nline two',
    });
  });
});
