// The frame in Chromium against the contract service: where the guard sends
// each kind of visitor, the page policy, and the offline shell of the worker.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled } from '../support/page';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});


describe('the route guard', () => {
  it.each([
    ['/', '/auth'],
    ['/mail', '/auth'],
    ['/settings/devices', '/auth?next=/settings/devices'],
    ['/mail/inbox/m1', '/auth?next=/mail/inbox/m1'],
    ['/no/such/page', '/auth'],
  ])('signed out, %s ends on %s', async (path, expected) => {
    const { context, page } = await app.open({ path });
    await settled(page, expected);
    await context.close();
  });

  it('sends a non-administrator from the console to the mail view', async () => {
    const { context, page } = await app.open({ path: '/admin', token: await app.token(DEMO.alice) });
    await settled(page, '/mail');
    await context.close();
  });

  it('lets an administrator into the console', async () => {
    const { context, page } = await app.open({ path: '/admin', token: await app.token(DEMO.admin) });
    await settled(page, '/admin');
    await context.close();
  });

  it('sends a signed-in user away from the sign-in page', async () => {
    const { context, page } = await app.open({ path: '/auth?next=/settings/profile', token: await app.token(DEMO.alice) });
    // The link page then opens the settings over the mail view.
    await settled(page, '/mail');
    await context.close();
  });

  it('sends an unconfirmed user to the code page, keeping where they were going', async () => {
    const { context, page } = await app.open({ path: '/compose?to=a@b.cd', token: await app.token(DEMO.bob) });
    // `next` is the grammar's form of the target: the address's "@" is form-encoded in it.
    await settled(page, '/confirm-email?next=/compose?to=a%2540b.cd');
    await context.close();
  });

  it('leaves the e-mail link pages reachable to an unconfirmed user', async () => {
    const token = 'a'.repeat(24);
    const { context, page } = await app.open({ path: `/reset?token=${token}`, token: await app.token(DEMO.bob) });
    await settled(page, `/reset?token=${token}`);
    await context.close();
  });

  it("shows the other-account notice for another user's message link and opens the plain mail view", async () => {
    const { context, page } = await app.open({ path: '/mail/inbox/m1?user=usr_someone_else', token: await app.token(DEMO.alice) });
    await settled(page, '/mail');
    const toast = page.locator('[data-slot="toast"][data-kind="error"]');
    await expect.poll(() => toast.innerText(), { timeout: 10_000 }).toContain('belongs to another Quorvelle account');
    await context.close();
  });
});

describe('the page policy', () => {
  it('loads the signed-in application without a single policy violation', async () => {
    const { context, page } = await app.open({ path: '/mail', token: await app.token(DEMO.alice) });
    const violations: string[] = [];
    page.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) violations.push(message.text());
    });
    await settled(page, '/mail');
    // The splash leaves once the first page is drawn.
    await expect.poll(() => page.locator('#startup-splash').count(), { timeout: 10_000 }).toBe(0);
    await page.reload();
    await settled(page, '/mail');
    await expect.poll(() => page.locator('#startup-splash').count(), { timeout: 30_000 }).toBe(0);
    // Not a wait for an outcome: a refusal is reported after the fact, so the drawn page is given a
    // moment in which one would still come.
    await page.waitForTimeout(500);
    expect(violations).toEqual([]);
    await context.close();
  });

  it('refuses scripts, plug-ins and outside frames that slip into the page', async () => {
    const { context, page } = await app.open({ path: '/auth' });
    await settled(page, '/auth');
    const expected = ['script-src-elem', 'object-src', 'frame-src'];
    await page.evaluate((outside) => {
      const blocked: string[] = [];
      (window as unknown as { __blocked: string[] }).__blocked = blocked;
      document.addEventListener('securitypolicyviolation', (event) => blocked.push(event.effectiveDirective));
      const script = document.createElement('script');
      script.textContent = 'window.__injected = true';
      document.body.appendChild(script);
      const remote = document.createElement('script');
      remote.src = `${outside}/evil.js`;
      document.body.appendChild(remote);
      const plugin = document.createElement('object');
      plugin.data = `${outside}/plugin.swf`;
      document.body.appendChild(plugin);
      const frame = document.createElement('iframe');
      frame.src = `${outside}/`;
      document.body.appendChild(frame);
    }, app.web.url.replace('127.0.0.1', 'localhost'));
    // Each refusal is reported when the engine gets to that element; what is judged is what came by
    // the time every expected one has, or by the ceiling.
    const blocked = () => page.evaluate(() => [...(window as unknown as { __blocked: string[] }).__blocked]);
    await expect
      .poll(async () => {
        const seen = await blocked();
        return expected.filter((directive) => !seen.includes(directive));
      }, { timeout: 30_000 })
      .toEqual([]);
    const outcome = { ran: await page.evaluate(() => (window as unknown as { __injected?: boolean }).__injected === true), blocked: await blocked() };
    expect(outcome.ran).toBe(false);
    expect(outcome.blocked).toEqual(expect.arrayContaining(expected));
    await context.close();
  });

  it("lets a message frame's own policy decide on remote images", async () => {
    // A srcdoc frame inherits the page's policy on top of its own, so the page must not refuse
    // what a message frame allows once the user chose to load remote images.
    const { context, page } = await app.open({ path: '/auth' });
    await settled(page, '/auth');
    const widths = await page.evaluate(async (image) => {
      const load = async (imagePolicy: string) => {
        const frame = document.createElement('iframe');
        frame.sandbox.add('allow-same-origin');
        frame.srcdoc = `<!doctype html><meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src ${imagePolicy}"><img src="${image}">`;
        const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
        document.body.appendChild(frame);
        // The frame's load comes once its image has loaded or been refused.
        await loaded;
        return frame.contentDocument!.querySelector('img')!.naturalWidth;
      };
      return { allowed: await load('* data: blob:'), blocked: await load('data: blob:') };
    }, `${app.web.url.replace('127.0.0.1', 'localhost')}/favicon.png`);
    expect(widths).toEqual({ allowed: 256, blocked: 0 });
    await context.close();
  });
});

describe('the offline shell', () => {
  it('shows the frame when the page is reloaded with the network cut', async () => {
    const { context, page } = await app.open({ path: '/auth' });
    await settled(page, '/auth');
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
    });
    await expect.poll(() => page.evaluate(() => navigator.serviceWorker.controller !== null), { timeout: 10_000 }).toBe(true);
    // Once controlled, a load goes through the worker, which keeps the hashed files.
    await page.reload();
    await settled(page, '/auth');
    await expect.poll(() => page.locator('[data-page], main, form').count(), { timeout: 10_000 }).toBeGreaterThan(0);

    await context.setOffline(true);
    await page.reload();
    await settled(page, '/auth');
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.appMounted), { timeout: 10_000 }).toBe('true');
    expect(await page.title()).toBe('Quorvelle');
    expect(await page.locator('#app').evaluate((element) => element.children.length)).toBeGreaterThan(0);
    await context.close();
  });
});
