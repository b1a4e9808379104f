// The sign-in pages in Chromium against the contract service, as a person
// uses them: with the keyboard, at a phone's and a desktop's width.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled, where } from '../support/page';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1200, height: 800 };


/** What has the keyboard focus, by its field or action name. */
function focused(page: Page): Promise<string | null> {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    return element?.dataset.field ?? element?.dataset.action ?? element?.dataset.provider ?? null;
  });
}

async function codeFor(email: string): Promise<string> {
  const { items } = (await app.control(`outbox?to=${encodeURIComponent(email)}`)) as {
    items: { kind: string; code?: string }[];
  };
  const code = items.filter((mail) => mail.kind === 'verification').at(-1)?.code;
  if (code === undefined) throw new Error(`no code was mailed to ${email}`);
  return code;
}

describe.each([
  ['a phone', PHONE],
  ['a desktop window', DESKTOP],
])('on %s', (_name, viewport) => {
  it('a new user signs up, confirms the code from the mail, adds a first mailbox by detection and reaches the mail view', async () => {
    const email = `newcomer.${viewport.width}@quorvelle.test`;
    const { context, page } = await app.open({ path: '/', viewport });
    await settled(page, '/auth');
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect.poll(() => page.locator('h1').innerText()).toBe('Create your Quorvelle account');

    await page.locator('[data-field="name"]').click();
    await page.keyboard.type('New Comer');
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('email');
    await page.keyboard.type(email);
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('password');
    await page.keyboard.type('first-secret');
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('confirmation');
    await page.keyboard.type('first-secret');
    await page.keyboard.press('Enter');

    await settled(page, '/confirm-email?next=/mail');
    await expect.poll(() => page.locator('[data-slot="code-sent"]').isVisible()).toBe(true);
    expect(await page.locator('[data-slot="code-email"]').innerText()).toBe(email);
    expect(await page.locator('[data-action="resend"]').innerText()).toMatch(/^Send another code in (60|59)s$/);
    expect(await focused(page)).toBe('code');
    expect(await page.locator('[data-action="confirm"]').isDisabled()).toBe(true);
    await page.keyboard.type(await codeFor(email));
    await page.keyboard.press('Enter');

    // No mailbox yet: the mail view hands over to the welcome page.
    await settled(page, '/welcome?next=/mail');
    await expect.poll(() => page.locator('h1').innerText()).toBe('Add your first mailbox');
    await expect.poll(() => focused(page)).toBe('email');
    await page.keyboard.type('newcomer@gmail.com');
    await page.locator('[data-field="password"]').fill('app password 1');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('[data-slot="detected"]').innerText()).toContain('Settings found for Gmail');
    expect(await page.locator('[data-slot="detected"]').innerText()).toContain('imap.gmail.com · smtp.gmail.com');
    await page.getByRole('button', { name: 'Add mailbox' }).click();

    await settled(page, '/mail');
    await page.locator('[data-page="MailPage"]').waitFor({ timeout: 15_000 });
    const mailboxes = (await page.evaluate(async () => {
      const response = await fetch(`${localStorage.getItem('quorvelle.server')}/api/v1/mail/accounts`, {
        headers: { Authorization: `Bearer ${localStorage.getItem('quorvelle.token')}` },
      });
      return response.json();
    })) as { email: string }[];
    expect(mailboxes.map((mailbox) => mailbox.email)).toEqual(['newcomer@gmail.com']);
    await context.close();
  });

  it('the demo user with several mailboxes signs in with the keyboard and lands in the mail view', async () => {
    const { context, page } = await app.open({ path: '/auth', viewport });
    await page.locator('[data-page="AuthPage"]').waitFor();
    await expect.poll(() => focused(page)).toBe('email');
    await page.keyboard.type(DEMO.alice.email);
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('password');
    await page.keyboard.type(DEMO.alice.password);
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('submit');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await settled(page, '/mail');
    await page.locator('[data-page="MailPage"]').waitFor({ timeout: 15_000 });
    await context.close();
  });

  it('a wrong password shows its text and keeps what was typed', async () => {
    const { context, page } = await app.open({ path: '/auth', viewport });
    await page.locator('[data-field="email"]').fill(DEMO.alice.email);
    await page.locator('[data-field="password"]').fill('not-her-password');
    await page.keyboard.press('Enter');
    const error = page.locator('[data-slot="form-error"]');
    await expect.poll(() => error.isVisible()).toBe(true);
    expect(await error.innerText()).toBe('Wrong email or password.');
    expect(await where(page)).toBe('/auth');
    expect(await page.locator('[data-field="email"]').inputValue()).toBe(DEMO.alice.email);
    await context.close();
  });
});

describe('the form in the browser', () => {
  it('speaks the stored language: Russian texts and the Russian error line', async () => {
    const { context, page } = await app.open({
      path: '/auth',
      viewport: PHONE,
      storage: { 'quorvelle.settings': '{"language":"ru"}' },
    });
    await expect.poll(() => page.locator('h1').innerText()).toBe('Вход в Quorvelle');
    await page.locator('[data-field="email"]').fill(DEMO.alice.email);
    await page.locator('[data-field="password"]').fill('not-her-password');
    await page.getByRole('button', { name: 'Войти' }).click();
    await expect.poll(() => page.locator('[data-slot="form-error"]').innerText()).toBe('Неверный email или пароль.');
    await context.close();
  });

  it('a 7-character password is stopped by the form itself', async () => {
    const { context, page } = await app.open({ path: '/auth', viewport: DESKTOP });
    await page.locator('[data-field="email"]').fill(DEMO.alice.email);
    await page.locator('[data-field="password"]').fill('seven77');
    await page.keyboard.press('Enter');
    expect(await page.locator('[data-field="password"]').evaluate((input: HTMLInputElement) => input.validity.tooShort)).toBe(true);
    // A chance for a sign-in sent despite the form to show.
    await page.waitForTimeout(300);
    expect(await where(page)).toBe('/auth');
    expect(await page.locator('[data-slot="form-error"]').count()).toBe(0);
    await context.close();
  });

  it('the add-mailbox form shows each of the service failures with its text', async () => {
    const { context, page } = await app.open({ path: '/welcome', viewport: DESKTOP, token: await app.token(DEMO.carol) });
    await page.locator('[data-page="WelcomePage"]').waitFor({ timeout: 15_000 });
    const error = page.locator('[data-slot="form-error"]');

    await page.locator('[data-field="email"]').fill('carol@proton.me');
    await page.locator('[data-field="password"]').fill('secret');
    await page.keyboard.press('Enter');
    await expect.poll(() => error.innerText()).toBe('This provider does not offer IMAP access.');

    await page.locator('[data-field="email"]').fill('carol@corp.invalid');
    await page.keyboard.press('Enter');
    await expect.poll(() => error.innerText()).toBe('No mail server found for corp.invalid');
    // Manual settings opened by themselves, usernames still empty.
    expect(await page.locator('[data-server]').count()).toBe(2);
    expect(await page.locator('[data-field="username"]').first().inputValue()).toBe('');
    await page.locator('[data-server="imap"] [data-field="host"]').fill('imap.corp.invalid');
    await page.locator('[data-server="smtp"] [data-field="host"]').fill('smtp.corp.invalid');
    await page.getByRole('button', { name: 'Add mailbox' }).click();
    await expect.poll(() => error.innerText()).toBe('Connection failed: Could not connect to imap.corp.invalid:993');

    await page.locator('[data-field="email"]').fill('carol@gmail.com');
    await page.locator('[data-server="imap"] [data-field="host"]').fill('imap.gmail.com');
    await page.locator('[data-field="password"]').fill('my wrong password');
    await page.getByRole('button', { name: 'Add mailbox' }).click();
    await expect.poll(() => error.innerText()).toBe(
      'Connection failed: [AUTHENTICATIONFAILED] Invalid credentials (Failure)',
    );
    expect(await where(page)).toBe('/welcome');
    await context.close();
  });
});
