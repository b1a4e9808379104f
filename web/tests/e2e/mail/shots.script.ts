// Not a test: screenshots of the mail page for a look by eye, in light and
// dark at the widths that matter. SCENE picks what is on screen: `list`,
// `open` (a message open and two more rows selected) or `drawer`.
import type { Page } from 'playwright-core';
import { DEMO, startApp } from '../support/service';

const widths = (process.env.WIDTHS ?? '1440,1200,1199,767,390').split(',').map(Number);
const schemes = (process.env.SCHEMES ?? 'light,dark').split(',') as Array<'light' | 'dark'>;
const scene = process.env.SCENE ?? 'list';
const out = process.env.SHOT_DIR ?? '/tmp/workspace/shots';

async function arrange(page: Page, width: number): Promise<void> {
  const rows = await page.$$eval('[data-id]', (found) => found.map((row) => row.getAttribute('data-id')!));
  if (scene === 'open' && rows.length > 3) {
    await page.click(`[data-id="${rows[1]}"]`);
    await page.waitForTimeout(700);
    if (width >= 768) await page.click(`[data-id="${rows[3]}"]`, { modifiers: ['Shift'] });
  }
  if (scene === 'drawer' && width < 1200) {
    await page.getByRole('button', { name: 'Mailboxes', exact: true }).click();
  }
  if (scene === 'menu') await page.click(`[data-id="${rows[2]}"]`, { button: 'right' });
}

const app = await startApp();
try {
  const token = await app.token(DEMO.alice);
  for (const scheme of schemes) {
    for (const width of widths) {
      const { context, page } = await app.open({
        token,
        path: process.env.SHOT_PATH ?? '/mail',
        viewport: { width, height: width < 700 ? 844 : 900 },
        colorScheme: scheme,
      });
      page.on('pageerror', (error) => console.log('pageerror', error.message));
      page.on('console', (msg) => msg.type() === 'error' && console.log('console', msg.text()));
      await page.waitForSelector('[data-id]', { timeout: 15000 }).catch(() => console.log('no rows'));
      await arrange(page, width);
      await page.waitForTimeout(600);
      await page.screenshot({ path: `${out}/${scene}-${scheme}-${width}.png` });
      await context.close();
    }
  }
} finally {
  await app.close();
}
