// A conversation on a phone-wide window: the card header leaves the sender's
// name its room beside the date and the card's buttons.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { mailboxOf } from './helpers';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

describe('conversation card header', () => {
  it.each([390, 430])('shows a short sender name whole at %i px wide', async (width) => {
    const token = await app.token(DEMO.alice);
    const mailbox = await mailboxOf(app, token);
    const threadId = `thr-narrow-${width}`;
    const from = { name: 'Finance Team', email: 'finance@northwind.test' };
    const ids: string[] = [];
    for (const subject of ['Budget', 'Re: Budget']) {
      const summary = (await app.control('deliver', { to: mailbox, notify: false, subject, threadId, from, text: 'Numbers' })) as { id: string };
      ids.push(summary.id);
    }
    const { context, page } = await app.open({ token, path: `/mail/inbox/${ids[1]}`, viewport: { width, height: 844 } });
    try {
      const header = page.locator(`[data-message="${ids[1]}"] [data-slot="conversation-header"]`);
      await header.locator('[data-slot="conversation-reply"]').waitFor();
      const name = header.locator('[data-slot="conversation-sender"]');
      expect((await name.innerText()).trim()).toBe('Finance Team');
      // Cut short with an ellipsis when its text is wider than its box.
      const fits = await name.evaluate((node) => node.scrollWidth <= node.clientWidth);
      expect(fits).toBe(true);
    } finally {
      await context.close();
    }
  });
});
