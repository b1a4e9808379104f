// Not a test: takes screenshots of the mail page for a look by eye.
import { DEMO, startApp } from '../support/service';

const widths = (process.env.WIDTHS ?? '1440,1200,1199,767,390').split(',').map(Number);
const schemes = (process.env.SCHEMES ?? 'light,dark').split(',') as Array<'light' | 'dark'>;
const path = process.env.SHOT_PATH ?? '/mail';
const out = process.env.SHOT_DIR ?? '/tmp/workspace/shots';

const app = await startApp();
try {
  const token = await app.token(DEMO.alice);
  for (const scheme of schemes) {
    for (const width of widths) {
      const { context, page } = await app.open({
        token,
        path,
        viewport: { width, height: width < 700 ? 844 : 900 },
        colorScheme: scheme,
      });
      page.on('pageerror', (error) => console.log('pageerror', error.message));
      page.on('console', (msg) => msg.type() === 'error' && console.log('console', msg.text()));
      await page.waitForSelector('[data-id]', { timeout: 15000 }).catch(() => console.log('no rows'));
      await page.waitForTimeout(600);
      await page.screenshot({ path: `${out}/${scheme}-${width}.png` });
      await context.close();
    }
  }
} finally {
  await app.close();
}
