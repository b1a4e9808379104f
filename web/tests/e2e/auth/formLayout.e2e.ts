// The sign-in and add-mailbox forms as they look in both languages at a phone's
// and a desktop's width: nothing cut off or outside the form, and the action
// row of the add-mailbox form keeps its two buttons side by side.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp({ emailVerification: false });
});

afterAll(async () => {
  await app?.close();
});

const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1200, height: 800 };

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

function box(page: Page, selector: string): Promise<Box> {
  return page.locator(selector).evaluate((element) => {
    const { left, right, top, bottom } = element.getBoundingClientRect();
    return { left, right, top, bottom };
  });
}

/** Buttons and labels of the form whose text does not fit them, or that stick out of the form. */
function misfits(page: Page): Promise<string[]> {
  return page.locator('form').evaluate((form) => {
    const frame = form.getBoundingClientRect();
    const found: string[] = [];
    for (const element of form.querySelectorAll<HTMLElement>('button, label, legend, h1, p')) {
      const rect = element.getBoundingClientRect();
      if (rect.width === 0) continue;
      const name = element.innerText.trim().slice(0, 40);
      if (element.scrollWidth > element.clientWidth + 1) found.push(`cut: ${name}`);
      if (rect.left < frame.left - 1 || rect.right > frame.right + 1) found.push(`outside: ${name}`);
    }
    return found;
  });
}

async function newUser(email: string, language: 'en' | 'ru'): Promise<string> {
  const response = await fetch(`${app.service.url}/api/v1/auth/signup`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: 'layout-secret', name: 'Layout', device: { name: 'Chromium on Linux', platform: 'web' } }),
  });
  const { token } = (await response.json()) as { token: string };
  await fetch(`${app.service.url}/api/v1/me/settings`, {
    method: 'PATCH',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ language }),
  });
  return token;
}

describe.each([
  ['en', 'a phone', PHONE],
  ['en', 'a desktop window', DESKTOP],
  ['ru', 'a phone', PHONE],
  ['ru', 'a desktop window', DESKTOP],
] as const)('in %s on %s', (language, _name, viewport) => {
  it('the add-mailbox form in manual mode fits, with Cancel and the main button on one line at the right', async () => {
    const token = await newUser(`layout.${language}.${viewport.width}@example.org`, language);
    const { context, page } = await app.open({ path: '/welcome', token, viewport });
    await page.locator('[data-page="WelcomePage"]').waitFor({ timeout: 15_000 });
    await page.locator('[data-action="toggle-manual"]').click();
    await page.locator('[data-server="smtp"]').waitFor();
    expect(await page.locator('[data-action="toggle-manual"]').innerText()).toBe(
      language === 'ru' ? 'Определить автоматически' : 'Detect automatically',
    );

    const form = await box(page, 'form');
    const toggle = await box(page, '[data-action="toggle-manual"]');
    const cancel = await box(page, '[data-action="cancel"]');
    const submit = await box(page, '[data-action="submit"]');
    // Side by side: one line, Cancel first, the main button ending at the form's right edge.
    expect(Math.abs(cancel.top - submit.top)).toBeLessThanOrEqual(1);
    expect(cancel.right).toBeLessThanOrEqual(submit.left);
    expect(Math.abs(submit.right - form.right)).toBeLessThanOrEqual(1);
    // The switch starts at the left, beside the buttons or on a line above them.
    expect(Math.abs(toggle.left - form.left)).toBeLessThanOrEqual(1);
    expect(toggle.bottom).toBeLessThanOrEqual(cancel.bottom + 1);
    expect(await misfits(page)).toEqual([]);
    await context.close();
  });

  it('the sign-in, sign-up and reset forms fit', async () => {
    const { context, page } = await app.open({
      path: '/auth',
      viewport,
      storage: { 'quorvelle.settings': JSON.stringify({ language }) },
    });
    await page.locator('form [data-field="email"]').waitFor({ timeout: 15_000 });
    expect(await misfits(page)).toEqual([]);
    await page.locator('form').getByRole('button', { name: language === 'ru' ? 'Забыли пароль?' : 'Forgot password?' }).click();
    await page.locator('form [data-field="password"]').waitFor({ state: 'detached' });
    expect(await misfits(page)).toEqual([]);
    await context.close();
  });
});
