// The kit in a real browser: the layout facts that depend on media queries,
// root classes and computed styles, which happy-dom cannot give.
import { mkdirSync } from 'node:fs';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import tailwindcss from '@tailwindcss/vite';
import vue from '@vitejs/plugin-vue';
import type { Browser, BrowserContext, BrowserContextOptions, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../support/browser';

const kitDir = import.meta.dirname;
const webDir = resolve(kitDir, '../../..');
const shotsDir = resolve(webDir, 'test-results/kit');

let server: ViteDevServer;
let browser: Browser;
let baseUrl: string;

beforeAll(async () => {
  mkdirSync(shotsDir, { recursive: true });
  server = await createServer({
    configFile: false,
    root: kitDir,
    cacheDir: resolve(webDir, 'test-results/kit-vite-cache'),
    logLevel: 'error',
    plugins: [vue(), tailwindcss()],
    resolve: { alias: { '@': resolve(webDir, 'src') } },
    define: { __QUORVELLE_DEFAULT_SERVER__: JSON.stringify('https://mail.example.test') },
    // Bundled up front, so no dependency discovered late reloads the page mid-test.
    optimizeDeps: {
      include: ['vue', 'pinia', 'reka-ui', '@vueuse/core', '@phosphor-icons/vue', 'clsx', 'tailwind-merge', 'class-variance-authority'],
    },
    server: { host: '127.0.0.1', port: 0, strictPort: true, hmr: false, fs: { allow: [webDir] } },
  });
  await server.listen();
  const { port } = server.httpServer?.address() as AddressInfo;
  baseUrl = `http://127.0.0.1:${port}/`;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface OpenOptions {
  width: number;
  height: number;
  rootClasses?: string[];
  reducedMotion?: 'reduce' | 'no-preference';
  /** A context of its own, for options a page cannot change (a touch screen). */
  context?: BrowserContextOptions;
}

// One page serves most tests: loading the page costs far more than resetting it.
let sharedPage: Page | undefined;

async function loadKit(context: BrowserContext): Promise<Page> {
  const page = await context.newPage();
  await page.goto(baseUrl);
  await page.waitForSelector('html[data-kit-ready]');
  return page;
}

/** Waits until every finite animation and transition on the page has run out. */
async function settle(page: Page) {
  await page.evaluate(async () => {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const finite = document.getAnimations().filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(finite.map((animation) => animation.finished.catch(() => undefined)));
  });
}

async function openKit({ width, height, rootClasses = [], reducedMotion = 'no-preference', context: options }: OpenOptions) {
  if (options) {
    const context = await browser.newContext(options);
    return { page: await loadKit(context), close: () => context.close() };
  }
  sharedPage ??= await loadKit(await browser.newContext());
  const page = sharedPage;
  await page.emulateMedia({ reducedMotion });
  await page.evaluate((classes) => {
    Object.assign(window.kit, { dialog: 'none', menuOpen: false, tooltipOpen: false });
    document.documentElement.className = classes.join(' ');
    document.documentElement.style.cssText = '';
    window.getSelection()?.removeAllRanges();
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  }, rootClasses);
  await page.setViewportSize({ width, height });
  await page.waitForSelector('[data-slot="dialog-viewport"], [data-slot="dropdown-menu-content"], [data-slot="tooltip-content"]', {
    state: 'detached',
  });
  await settle(page);
  return { page, close: async () => undefined };
}

async function setKit(page: Page, state: Record<string, unknown>) {
  await page.evaluate((next) => Object.assign(window.kit, next), state);
}

async function box(page: Page, selector: string) {
  return page.locator(selector).first().evaluate((element) => {
    const rect = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return {
      left: rect.left,
      top: rect.top,
      width: rect.width,
      height: rect.height,
      radius: style.borderTopLeftRadius,
      border: style.borderTopWidth,
      paddingLeft: style.paddingLeft,
      paddingRight: style.paddingRight,
      fontSize: style.fontSize,
      lineHeight: style.lineHeight,
    };
  });
}

const rgb = {
  lightBackground: 'rgb(253, 252, 251)',
  darkBackground: 'rgb(32, 32, 31)',
  lightPopover: 'rgb(255, 255, 255)',
  darkPopover: 'rgb(42, 42, 40)',
  lightForeground: 'rgb(55, 53, 47)',
  darkForeground: 'rgb(229, 228, 224)',
};

const kitSlots = [
  'button',
  'input',
  'textarea',
  'field-label',
  'switch',
  'switch-thumb',
  'avatar-initials',
  'brand-mark',
  'spinner',
  'toast',
  'dropdown-menu-content',
  'dropdown-menu-item',
  'dropdown-menu-separator',
  'tooltip-content',
  'dialog-content',
  'dialog-title',
  'dialog-description',
];

describe('every component, light and dark', () => {
  it.each([
    [1280, 800, 'light'],
    [1280, 800, 'dark'],
    [1000, 450, 'light'],
    [1000, 450, 'dark'],
    [390, 844, 'light'],
    [390, 844, 'dark'],
  ] as const)('renders at %i × %i in the %s theme', async (width, height, theme) => {
    const dark = theme === 'dark';
    const { page, close } = await openKit({ width, height, rootClasses: dark ? ['dark'] : [] });

    await setKit(page, { menuOpen: true, tooltipOpen: true });
    await page.waitForSelector('[data-slot="dropdown-menu-content"][data-state="open"]');
    await page.waitForSelector('[data-slot="tooltip-content"]');
    await settle(page);
    await page.screenshot({ path: resolve(shotsDir, `${width}x${height}-${theme}.png`), fullPage: true });

    const colours = await page.evaluate(() => ({
      body: getComputedStyle(document.body).backgroundColor,
      menu: getComputedStyle(document.querySelector('[data-slot="dropdown-menu-content"]')!).backgroundColor,
      tooltip: getComputedStyle(document.querySelector('[data-slot="tooltip-content"]')!).backgroundColor,
      text: getComputedStyle(document.body).color,
    }));
    expect(colours).toEqual({
      body: dark ? rgb.darkBackground : rgb.lightBackground,
      menu: dark ? rgb.darkPopover : rgb.lightPopover,
      // The tooltip is the page turned over: foreground as its background.
      tooltip: dark ? rgb.darkForeground : rgb.lightForeground,
      text: dark ? rgb.darkForeground : rgb.lightForeground,
    });

    await setKit(page, { menuOpen: false, tooltipOpen: false, dialog: 'panel' });
    await page.waitForSelector('[data-slot="dialog-content"][data-state="open"]');
    await settle(page);
    await page.screenshot({ path: resolve(shotsDir, `${width}x${height}-${theme}-dialog.png`) });

    await setKit(page, { menuOpen: true, tooltipOpen: true });
    await page.waitForSelector('[data-slot="tooltip-content"]');
    const present = await page.evaluate(() => [...new Set([...document.querySelectorAll('[data-slot]')].map((el) => el.getAttribute('data-slot')))]);
    expect(present).toEqual(expect.arrayContaining(kitSlots));
    await close();
  });
});

describe('dialog frame', () => {
  it.each([
    ['fills a phone-wide window', 767, 800, 'fullscreen', 'fill'],
    ['fills a short landscape window', 1000, 450, 'fullscreen', 'fill'],
    ['is a centred panel on a taller window', 1000, 700, 'fullscreen', 'panel'],
    ['stays a panel on a phone without mobileFullscreen', 390, 844, 'panel', 'phone-panel'],
    ['stays a panel on a short window without mobileFullscreen', 1000, 450, 'panel', 'panel'],
    ['is a centred panel on the desktop', 1280, 800, 'panel', 'panel'],
  ] as const)('%s (%i × %i, %s)', async (_name, width, height, dialog, expected) => {
    const { page, close } = await openKit({ width, height });
    await setKit(page, { dialog });
    await page.waitForSelector('[data-slot="dialog-content"][data-state="open"]');
    await settle(page);
    const panel = await box(page, '[data-slot="dialog-content"]');

    if (expected === 'fill') {
      expect(panel).toMatchObject({ left: 0, top: 0, width, height, radius: '0px', border: '0px' });
    } else {
      const panelWidth = Math.min(512, width - 32);
      expect(panel.width).toBe(panelWidth);
      expect(panel.left).toBeCloseTo((width - panelWidth) / 2, 0);
      expect(panel.top + panel.height / 2).toBeCloseTo(height / 2, 0);
      expect(panel.radius).toBe(expected === 'phone-panel' ? '18px' : '12px');
      expect(panel.border).toBe('1px');
    }
    await close();
  });

  it('makes the window-aware header a navigation bar under an overlay title bar', async () => {
    const { page, close } = await openKit({ width: 767, height: 800, rootClasses: ['native-window-chrome'] });
    await setKit(page, { dialog: 'fullscreen' });
    await page.waitForSelector('[data-slot="dialog-content"][data-state="open"]');
    const header = await box(page, '[data-kit="dialog-header"]');
    expect(header).toMatchObject({ height: 40, paddingLeft: '100px', paddingRight: '12px', fontSize: '16px' });
    const close_ = await box(page, '.compose-close');
    expect([close_.width, close_.height]).toEqual([32, 32]);

    await close();
  });

  it('leaves no room for window buttons in full screen', async () => {
    const { page, close } = await openKit({ width: 767, height: 800, rootClasses: ['native-window-chrome', 'native-fullscreen'] });
    await setKit(page, { dialog: 'fullscreen' });
    await page.waitForSelector('[data-slot="dialog-content"][data-state="open"]');
    expect((await box(page, '[data-kit="dialog-header"]')).paddingLeft).toBe('12px');
    await close();
  });

  it('follows the visible part of the page when the keyboard takes the bottom', async () => {
    const { page, close } = await openKit({ width: 390, height: 844 });
    await page.evaluate(() => {
      const root = document.documentElement.style;
      root.setProperty('--viewport-height', '500px');
      root.setProperty('--viewport-top', '40px');
      root.setProperty('--safe-bottom', '0px');
    });
    await setKit(page, { dialog: 'fullscreen' });
    await page.waitForSelector('[data-slot="dialog-content"][data-state="open"]');
    const viewport = await box(page, '[data-slot="dialog-viewport"]');
    expect(viewport).toMatchObject({ top: 40, height: 500 });
    expect(await box(page, '[data-slot="dialog-content"]')).toMatchObject({ top: 40, height: 500 });
    await close();
  });
});

describe('navigation bars', () => {
  it.each([
    [1280, 800, [], 52, 12, 32],
    [390, 844, [], 56, 16, 44],
    [1000, 700, ['native-window-chrome'], 40, 100, 32],
    [1199, 700, ['native-window-chrome'], 40, 100, 32],
    [1200, 800, ['native-window-chrome'], 52, 100, 32],
    [390, 844, ['native-window-chrome'], 40, 100, 32],
    [1000, 700, ['native-window-chrome', 'native-fullscreen'], 40, 12, 32],
  ])('at %i × %i with %j: %i px high, %i px left padding, %i px controls', async (width, height, rootClasses, barHeight, left, control) => {
    const { page, close } = await openKit({ width, height, rootClasses });
    const bar = await box(page, '[data-kit="nav"]');
    expect(bar.height).toBe(barHeight);
    expect(bar.paddingLeft).toBe(`${left}px`);
    const button = await box(page, '[data-kit="nav"] [data-slot="button"]');
    expect([button.width, button.height]).toEqual([control, control]);
    const icon = await box(page, '[data-kit="nav"] svg');
    expect(icon.width).toBe(control === 44 ? 20 : 16);
    await close();
  });
});

describe('sizes that follow the screen', () => {
  it.each([
    ['a desktop window', 1280, 800, [], '13px', '13px', '11px'],
    ['a phone', 390, 844, [], '16px', '15px', '12px'],
    ['a short landscape window', 1000, 450, [], '16px', '13px', '11px'],
    ['a phone wrapper on a wide screen', 1280, 800, ['mobile'], '16px', '13px', '11px'],
  ])('on %s (%i × %i, %j) inputs are %s, text-sm %s and text-xs %s', async (_name, width, height, rootClasses, input, small, extraSmall) => {
    const { page, close } = await openKit({ width, height, rootClasses });
    expect((await box(page, '[data-kit="input"]')).fontSize).toBe(input);
    expect((await box(page, '[data-kit="textarea"]')).fontSize).toBe(input);
    expect((await box(page, '[data-kit="text-sm"]')).fontSize).toBe(small);
    expect((await box(page, '[data-kit="text-xs"]')).fontSize).toBe(extraSmall);
    expect((await box(page, '[data-kit="text-2xs"]')).fontSize).toBe('10px');
    await close();
  });

  it('gives inputs 16 px under a coarse pointer', async () => {
    const { page, close } = await openKit({ width: 1280, height: 800, context: { viewport: { width: 1280, height: 800 }, hasTouch: true, isMobile: true } });
    const coarse = await page.evaluate(() => matchMedia('(pointer: coarse)').matches);
    expect(coarse).toBe(true);
    expect((await box(page, '[data-kit="input"]')).fontSize).toBe('16px');
    await close();
  });

  it.each([
    [1280, 800, 32, 18.4, 16, 14],
    [390, 844, 44, 26, 22, 18],
  ])('at %i × %i the checked switch is %i × %s px with a %i px thumb moved %i px', async (width, height, trackWidth, trackHeight, thumb, moved) => {
    const { page, close } = await openKit({ width, height });
    const track = await box(page, '[data-kit="switch-on"]');
    const knob = await box(page, '[data-kit="switch-on"] [data-slot="switch-thumb"]');
    expect(track.width).toBe(trackWidth);
    expect(track.height).toBeCloseTo(trackHeight, 1);
    expect(knob.width).toBe(thumb);
    // The thumb starts inside the 1 px border.
    expect(knob.left - track.left - 1).toBeCloseTo(moved, 1);
    await close();
  });
});

describe('kit details', () => {
  it('sizes buttons that hold only an icon', async () => {
    const { page, close } = await openKit({ width: 1280, height: 800 });
    expect(await box(page, '[data-kit="icon-in-default"]')).toMatchObject({ height: 36, paddingLeft: '12px', paddingRight: '12px' });
    expect(await box(page, '[data-kit="icon-size"]')).toMatchObject({ width: 36, height: 36 });
    await close();
  });

  it('rounds the brand mark and colours avatars by address', async () => {
    const { page, close } = await openKit({ width: 1280, height: 800 });
    expect((await box(page, '[data-kit="brand-96"] img')).radius).toBe('21px');
    const backgrounds = await page.evaluate(() =>
      ['avatar-upper', 'avatar-lower'].map((name) => getComputedStyle(document.querySelector(`[data-kit="${name}"]`)!).backgroundColor),
    );
    expect(backgrounds[0]).toBe(backgrounds[1]);
    expect(backgrounds[0]).not.toBe(rgb.lightBackground);
    await close();
  });

  it('mixes a colour with transparent for an opacity', async () => {
    const { page, close } = await openKit({ width: 1280, height: 800 });
    const tint = await page.locator('[data-kit="brand-tint"]').evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(tint).toMatch(/\/ 0\.1\)$/);
    await close();
  });

  it('selects nothing outside inputs inside a shell, but keeps selectable texts selectable', async () => {
    const { page, close } = await openKit({ width: 1280, height: 800, rootClasses: ['native'] });
    const selectedAfterTripleClick = async (selector: string) => {
      await page.locator(selector).click({ clickCount: 3 });
      return page.evaluate(() => window.getSelection()?.toString().trim() ?? '');
    };
    expect(await selectedAfterTripleClick('[data-kit="plain-text"]')).toBe('');
    expect(await selectedAfterTripleClick('[data-kit="selectable-text"]')).toBe('An error text that stays selectable.');
    await close();
  });
});

describe('reduced motion', () => {
  // Read after two frames, so an animation that is to finish at once has done so.
  async function motionOf(page: Page, selector: string) {
    return page.locator(selector).first().evaluate(async (element) => {
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const style = getComputedStyle(element);
      return {
        name: style.animationName,
        seconds: Number.parseFloat(style.animationDuration),
        opacity: Number(style.opacity),
      };
    });
  }

  const overlays = ['[data-slot="dialog-overlay"]', '[data-slot="dialog-content"]', '[data-slot="dropdown-menu-content"]', '[data-slot="tooltip-content"]'];

  async function openEverything(page: Page) {
    await setKit(page, { dialog: 'panel' });
    await page.waitForSelector('[data-slot="dialog-content"]');
    await setKit(page, { menuOpen: true, tooltipOpen: true });
    await page.waitForSelector('[data-slot="dropdown-menu-content"]');
    await page.waitForSelector('[data-slot="tooltip-content"]');
  }

  it('fades dialogs, menus and tooltips in over 150 ms otherwise', async () => {
    const { page, close } = await openKit({ width: 1280, height: 800 });
    await openEverything(page);
    for (const selector of overlays) {
      expect(await motionOf(page, selector), selector).toMatchObject({ name: 'enter', seconds: 0.15 });
    }
    await close();
  });

  it('shows and removes them without visible animation', async () => {
    const { page, close } = await openKit({ width: 1280, height: 800, reducedMotion: 'reduce' });
    await openEverything(page);
    for (const selector of overlays) {
      const motion = await motionOf(page, selector);
      expect(motion.seconds, selector).toBeLessThan(0.0001);
      // Fully shown once the page has had a moment (a loaded machine may be a frame late).
      await expect.poll(async () => (await motionOf(page, selector)).opacity, { timeout: 30_000 }).toBe(1);
    }

    // Closing: each part, while it is still there, plays no exit longer than a hair.
    const exits = await page.evaluate(async (selectors) => {
      Object.assign(window.kit, { dialog: 'none', menuOpen: false, tooltipOpen: false });
      const seen: Record<string, number> = {};
      const started = performance.now();
      while (performance.now() - started < 30_000) {
        let present = 0;
        for (const selector of selectors) {
          const element = document.querySelector(selector);
          if (element === null) continue;
          present += 1;
          if (element.getAttribute('data-state') === 'closed') {
            seen[selector] = Math.max(seen[selector] ?? 0, Number.parseFloat(getComputedStyle(element).animationDuration));
          }
        }
        if (present === 0) return { seen, gone: true };
        await new Promise((done) => setTimeout(done, 1));
      }
      return { seen, gone: false };
    }, ['[data-slot="dialog-viewport"]', '[data-slot="dialog-content"]', '[data-slot="dropdown-menu-content"]']);
    expect(exits.gone).toBe(true);
    expect(Object.keys(exits.seen)).toContain('[data-slot="dialog-viewport"]');
    for (const seconds of Object.values(exits.seen)) expect(seconds).toBeLessThan(0.0001);
    await close();
  });
});
