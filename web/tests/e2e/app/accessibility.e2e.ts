// Every main screen under axe-core (WCAG 2.1 A and AA) in both themes, and the
// landmarks a screen reader finds its way by, in Chromium against the contract
// service.
import axe from 'axe-core';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

type Theme = 'light' | 'dark';

/** What the test knows of one node axe found at fault. */
interface FaultyNode {
  rule: string;
  impact: string;
  target: string;
  html: string;
  summary: string;
  /** The element's aria-label and visible text. */
  label: string | null;
  text: string;
  /** color-contrast only: the colours axe compared, as rgb(…) texts. */
  fg: string | null;
  bg: string | null;
}

/** The theme's colours the page is drawn with, as rgb(…) texts. */
interface Tokens {
  mutedForeground: string;
  surfaces: string[];
}

/**
 * Faults that the design itself makes, each named with its reason and matched
 * on the rule and the node, never a rule as a whole.
 */
const EXCEPTIONS: { rule: string; reason: string; applies: (node: FaultyNode, theme: Theme, tokens: Tokens) => boolean }[] = [
  {
    rule: 'color-contrast',
    reason:
      "the theme's muted text token, at full strength, on the theme's own light surfaces " +
      '(sidebar, selected row, quiet backgrounds) gives 4.0-4.4:1',
    applies: (node, theme, tokens) =>
      theme === 'light' && node.fg === tokens.mutedForeground && node.bg !== null && tokens.surfaces.includes(node.bg),
  },
  {
    rule: 'label-content-name-mismatch',
    reason: 'the list\'s "Read all" button is named "Mark all as read", the label its own tooltip and shortcut carry',
    applies: (node) => node.label === 'Mark all as read' && node.text === 'Read all',
  },
  {
    rule: 'label-content-name-mismatch',
    reason: 'the theme choice that follows the system reads "Auto" and is named "System", as the setting is called',
    applies: (node) => node.label === 'System' && node.text === 'Auto',
  },
];

/** How the page is structured for screen readers; these must hold without exception. */
const STRUCTURE_RULES = [
  'region',
  'landmark-one-main',
  'landmark-no-duplicate-main',
  'landmark-main-is-top-level',
  'landmark-complementary-is-top-level',
  'landmark-banner-is-top-level',
  'landmark-unique',
  'empty-table-header',
  'aria-allowed-role',
];

const SURFACE_TOKENS = ['--background', '--card', '--popover', '--secondary', '--muted', '--accent', '--sidebar', '--selected'];

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

beforeEach(async () => {
  await app.control('reset', {});
});

async function themeTokens(page: Page): Promise<Tokens> {
  return page.evaluate((surfaces) => {
    const probe = document.createElement('span');
    document.body.append(probe);
    const resolve = (token: string) => {
      probe.style.color = `var(${token})`;
      return getComputedStyle(probe).color;
    };
    const tokens = { mutedForeground: resolve('--muted-foreground'), surfaces: surfaces.map(resolve) };
    probe.remove();
    return tokens;
  }, SURFACE_TOKENS);
}

/** Runs axe over the page: the WCAG 2.1 A and AA rules and the structure rules, in one pass. */
async function audit(page: Page): Promise<{ wcag: FaultyNode[]; structure: FaultyNode[] }> {
  // The message frame holds the received document, drawn as its sender wrote
  // it and never restructured by us: axe does not go into frames. Every frame
  // on the page must be that one, so that nothing of ours is skipped.
  const frames = await page.locator('iframe').count();
  expect(await page.locator('[data-pane="reader"] iframe[srcdoc][sandbox]').count()).toBe(frames);
  await page.evaluate(axe.source);
  const nodes = await page.evaluate(async (structureRules) => {
    const engine = (window as unknown as { axe: typeof import('axe-core') }).axe;
    const hex = (value: unknown) => {
      if (typeof value !== 'string' || !/^#[0-9a-f]{6}$/i.test(value)) return null;
      const [r, g, b] = [1, 3, 5].map((at) => parseInt(value.slice(at, at + 2), 16));
      return `rgb(${r}, ${g}, ${b})`;
    };
    const results = await engine.run(document, {
      iframes: false,
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      // The structure rules are best practice, outside those tags: named one by one.
      rules: Object.fromEntries(structureRules.map((rule) => [rule, { enabled: true }])),
    });
    return results.violations.flatMap((violation) =>
      violation.nodes.map((node) => {
        const element = document.querySelector(String(node.target[0]));
        const data = (node.any[0]?.data ?? {}) as { fgColor?: unknown; bgColor?: unknown };
        return {
          rule: violation.id,
          impact: node.impact ?? violation.impact ?? '',
          target: node.target.join(' '),
          html: node.html,
          summary: node.failureSummary ?? '',
          label: element?.getAttribute('aria-label') ?? null,
          text: element?.textContent?.trim() ?? '',
          fg: hex(data.fgColor),
          bg: hex(data.bgColor),
        };
      }),
    );
  }, STRUCTURE_RULES);
  return {
    wcag: nodes.filter((node) => !STRUCTURE_RULES.includes(node.rule)),
    structure: nodes.filter((node) => STRUCTURE_RULES.includes(node.rule)),
  };
}

function describeNode(node: FaultyNode): string {
  return `${node.rule} (${node.impact}) at ${node.target}: ${node.html}\n  ${node.summary.replaceAll('\n', '\n  ')}`;
}

/** Scans the screen shown and fails on anything serious or critical that no exception explains. */
async function expectAccessible(page: Page, theme: Theme): Promise<void> {
  // The theme really is the one the test is named after.
  expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(theme === 'dark');
  const tokens = await themeTokens(page);
  const { wcag, structure } = await audit(page);
  const faults = wcag.filter(
    (node) =>
      (node.impact === 'serious' || node.impact === 'critical') &&
      !EXCEPTIONS.some((exception) => exception.rule === node.rule && exception.applies(node, theme, tokens)),
  );
  expect(faults.map(describeNode)).toEqual([]);
  expect(structure.map(describeNode)).toEqual([]);
}

async function openAs(
  theme: Theme,
  path: string,
  account?: { email: string; password: string },
  viewport?: { width: number; height: number },
) {
  const token = account === undefined ? undefined : await app.token(account);
  return app.open({ path, token, colorScheme: theme, viewport });
}

/** The one main landmark of a page screen, holding `inside`. */
async function expectMainHolding(page: Page, inside: string): Promise<void> {
  const main = page.getByRole('main');
  expect(await main.count()).toBe(1);
  expect(await main.locator(inside).count()).toBeGreaterThan(0);
}

async function openMessage(page: Page): Promise<void> {
  await page.locator('[data-pane="list"] [data-id]').first().click();
  await page.locator('[data-pane="reader"] iframe').waitFor();
  await page.locator('[data-slot="reader-actions"]').waitFor();
}

describe.each(['light', 'dark'] as const)('in the %s theme', (theme) => {
  describe('the pages before the mail window', () => {
    it.each([
      ['sign-in', null, 'Sign in to Quorvelle'],
      ['sign-up', 'Create account', 'Create your Quorvelle account'],
      ['forgot password', 'Forgot password?', 'Reset password'],
    ])('%s has no serious fault and a main landmark with the form named by its heading', async (_name, button, heading) => {
      const { context, page } = await openAs(theme, '/auth');
      await page.locator('[data-slot="auth-form"]').waitFor();
      if (button !== null) await page.getByRole('button', { name: button, exact: true }).click();
      await expect.poll(() => page.locator('h1').innerText()).toBe(heading);
      await expectMainHolding(page, '[data-slot="auth-form"]');
      expect(await page.getByRole('main').getByRole('form', { name: heading }).count()).toBe(1);
      await expectAccessible(page, theme);
      await context.close();
    });

    it('the code page', async () => {
      const { context, page } = await openAs(theme, '/confirm-email', DEMO.bob);
      await page.locator('[data-slot="code-form"]').waitFor();
      await expectMainHolding(page, '[data-slot="code-form"]');
      expect(await page.getByRole('form', { name: 'Confirm your email' }).count()).toBe(1);
      await expectAccessible(page, theme);
      await context.close();
    });

    it('the verify link page keeps its heading and announces the outcome in a live region of its own', async () => {
      const { context, page } = await openAs(theme, '/verify?token=not-a-real-token');
      await page.locator('[data-action="go-to-app"]').waitFor();
      await expectMainHolding(page, '[data-slot="verify"]');
      const heading = page.getByRole('heading', { level: 1 });
      expect(await heading.innerText()).toBe('The link is invalid or has expired.');
      expect(await heading.getAttribute('role')).toBeNull();
      expect(await page.getByRole('main').getByRole('status').innerText()).toBe('The link is invalid or has expired.');
      await expectAccessible(page, theme);
      await context.close();
    });

    it('the reset link page with its form', async () => {
      const { context, page } = await openAs(theme, `/reset?token=${'r'.repeat(24)}`);
      await page.locator('[data-slot="reset-form"]').waitFor();
      expect(await page.getByRole('main').getByRole('form', { name: 'Set a new password' }).count()).toBe(1);
      await expectAccessible(page, theme);
      await context.close();
    });

    it('the welcome page', async () => {
      const { context, page } = await openAs(theme, '/welcome', DEMO.carol);
      await page.locator('[data-page="WelcomePage"] input').first().waitFor();
      await expectMainHolding(page, 'h1');
      await expectAccessible(page, theme);
      await context.close();
    });
  });

  describe('the mail window', () => {
    it('with a message open: folders, list and reader are named landmarks around the one main', async () => {
      const { context, page } = await openAs(theme, '/mail/inbox', DEMO.alice);
      await openMessage(page);
      const folders = page.getByRole('navigation', { name: 'Mailboxes' });
      expect(await folders.locator('[data-folder-id]').count()).toBeGreaterThan(0);
      const main = page.getByRole('main');
      expect(await main.count()).toBe(1);
      const listTitle = await page.locator('[data-pane="list"] section[aria-label]').getAttribute('aria-label');
      expect(listTitle).toBeTruthy();
      expect(await main.getByRole('region', { name: listTitle! }).locator('[data-id]').count()).toBeGreaterThan(0);
      const reader = page.getByRole('region', { name: 'Reading pane' });
      expect(await reader.locator('[data-slot="reader-actions"]').count()).toBe(1);
      await expectAccessible(page, theme);
      await context.close();
    });

    it('the new message dialog', async () => {
      const { context, page } = await openAs(theme, '/mail/inbox', DEMO.alice);
      await page.locator('[data-pane="list"] [data-id]').first().waitFor();
      await page.getByRole('button', { name: 'New message' }).first().click();
      await page.locator('[data-compose-dialog]').waitFor();
      expect(await page.getByRole('dialog', { name: 'New message' }).count()).toBe(1);
      // The page's main landmark stays behind the dialog, hidden while it is open.
      expect(await page.locator('main').count()).toBe(1);
      await expectAccessible(page, theme);
      await context.close();
    });

    it.each(['general', 'accounts', 'devices', 'profile'])('the settings, tab %s', async (tab) => {
      const { context, page } = await openAs(theme, `/settings/${tab}`, DEMO.alice);
      await page.locator('[data-slot="settings-dialog"]').waitFor();
      expect(await page.getByRole('dialog').count()).toBe(1);
      expect(await page.locator('main').count()).toBe(1);
      await page.waitForLoadState('networkidle');
      await expectAccessible(page, theme);
      await context.close();
    });
  });

  describe('the administration console', () => {
    it.each([
      ['overview', '/admin', '[data-kpi]', 'Overview', ['Sign-ups, last 30 days', 'Funnel, last 30 days', 'Mail providers']],
      ['users', '/admin/users', '[data-user-row]', 'Users', []],
      ['events', '/admin/events', '[data-section="events"] tbody tr', 'Events', []],
      ['sync errors', '/admin/sync', '[data-section="sync"] tbody tr', 'Sync errors', []],
    ])('%s: header, section navigation and a main region named after the section', async (_name, path, content, section, cards) => {
      const { context, page } = await openAs(theme, path, DEMO.admin);
      await page.locator(content).first().waitFor();
      expect(await page.getByRole('banner').count()).toBe(1);
      expect(await page.getByRole('navigation', { name: 'Administration' }).count()).toBe(1);
      const main = page.getByRole('main', { name: section });
      expect(await main.locator(content).count()).toBeGreaterThan(0);
      for (const card of cards) expect(await main.getByRole('region', { name: card }).count()).toBe(1);
      await expectAccessible(page, theme);
      await context.close();
    });

    it('a user: its cards are regions and the column of buttons has a named head', async () => {
      const { context, page } = await openAs(theme, '/admin/users', DEMO.admin);
      await page.getByPlaceholder('Email or name').fill('alice@');
      await expect.poll(() => page.locator('[data-user-row]').count()).toBe(1);
      await page.locator('[data-user-row]').click();
      await page.locator('[data-section="user"] [data-account]').first().waitFor();
      const main = page.getByRole('main', { name: 'Users' });
      for (const card of ['User', 'Mailboxes', 'Recent events']) {
        expect(await main.getByRole('region', { name: card, exact: true }).count()).toBe(1);
      }
      const accounts = main.getByRole('region', { name: 'Mailboxes', exact: true });
      expect(await accounts.getByRole('columnheader', { name: 'Actions' }).count()).toBe(1);
      await expectAccessible(page, theme);
      await context.close();
    });
  });
});

describe('what a new user meets', () => {
  it('on a phone the reader sits in the main landmark while it replaces the list', async () => {
    const { context, page } = await openAs('light', '/mail/inbox', DEMO.alice, { width: 390, height: 844 });
    await openMessage(page);
    const main = page.getByRole('main');
    expect(await main.count()).toBe(1);
    expect(await main.getByRole('region', { name: 'Reading pane' }).locator('[data-slot="reader-actions"]').count()).toBe(1);
    await context.close();
  });

  it("the reader's Delete tooltip shows this keyboard's key", async () => {
    const { context, page } = await openAs('light', '/mail/inbox', DEMO.alice);
    await openMessage(page);
    await page.locator('[data-slot="reader-actions"]').getByRole('button', { name: 'Delete', exact: true }).hover();
    await expect.poll(() => page.getByRole('tooltip').first().innerText(), { timeout: 30_000 }).toBe('Delete (Del)');
    await context.close();
  });
});
