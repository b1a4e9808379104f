import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/staticServer';

let browser: Browser;
let server: StaticServer;

beforeAll(async () => {
  server = await serveDist();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function openWith(stored: string | null, colorScheme: 'light' | 'dark') {
  const context = await browser.newContext({ colorScheme, viewport: { width: 1200, height: 780 } });
  if (stored !== null) {
    await context.addInitScript((value) => localStorage.setItem('quorvelle.settings', value), stored);
  }
  const page = await context.newPage();
  // Only the shell itself: the application, once started, fades the splash out and repaints it.
  await page.route('**/assets/*.js', (route) => route.abort());
  await page.goto(`${server.url}/`);
  return { page, context };
}

describe('page shell', () => {
  it('shows the splash with the product name and a turning spinner', async () => {
    const { page, context } = await openWith(null, 'light');
    const splash = page.locator('#startup-splash');
    await expect.poll(() => splash.isVisible()).toBe(true);
    expect(await splash.getAttribute('role')).toBe('status');
    expect(await splash.getAttribute('aria-label')).toBe('Quorvelle');
    expect((await splash.innerText()).trim()).toBe('Quorvelle');
    const spinner = await page.locator('#startup-splash .startup-spinner').evaluate((el) => {
      const style = getComputedStyle(el);
      return { width: style.width, animation: style.animationName, mask: style.maskImage || style.webkitMaskImage };
    });
    expect(spinner.width).toBe('20px');
    expect(spinner.animation).toBe('startup-spin');
    expect(spinner.mask).toContain('startup-spinner.svg');
    await context.close();
  });

  it.each([
    // stored settings, system scheme, attribute, splash background
    [null, 'light', 'system', 'rgb(253, 252, 251)'],
    [null, 'dark', 'system', 'rgb(32, 32, 31)'],
    ['{"theme":"dark"}', 'light', 'dark', 'rgb(32, 32, 31)'],
    ['{"theme":"light"}', 'dark', 'light', 'rgb(253, 252, 251)'],
    ['not json', 'dark', 'system', 'rgb(32, 32, 31)'],
  ] as const)('stored %s under a %s system paints %s', async (stored, scheme, attribute, background) => {
    const { page, context } = await openWith(stored, scheme);
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-startup-theme'))).toBe(attribute);
    const painted = await page.locator('#startup-splash').evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(painted).toBe(background);
    await context.close();
  });

  it('stops the fade and the spin when reduced motion is asked for', async () => {
    const context = await browser.newContext({ reducedMotion: 'reduce' });
    const page = await context.newPage();
    await page.route('**/assets/*.js', (route) => route.abort());
    await page.goto(`${server.url}/`);
    const motion = await page.evaluate(() => ({
      spin: getComputedStyle(document.querySelector('#startup-splash .startup-spinner')!).animationName,
      fade: getComputedStyle(document.querySelector('#startup-splash')!).transitionDuration,
    }));
    expect(motion.spin).toBe('none');
    // The global reduced-motion rule may shorten transitions to a hair above zero.
    expect(Number.parseFloat(motion.fade)).toBeLessThan(0.001);
    await context.close();
  });
});
