// The main screens in Russian, reached as a user reaches them: signed in in
// English, the language switched to Русский in Settings → General, and no
// reload after that. On every screen each visible text and each accessible one
// (labels, titles, placeholders, aria-*, the document's title) is held against
// the English catalog: an English text shown in the Russian interface fails.
// The console's counts are driven to 1, 2, 5 and 21, which take three different
// word forms in Russian, and its lines must read the same wording for each.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { en, type CatalogGroup } from '../../../src/i18n/en';
import { ru } from '../../../src/i18n/ru';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

// The language is a setting the service keeps: each test starts in English.
beforeEach(async () => {
  await app.control('reset', {});
});

function texts(group: CatalogGroup, prefix = ''): [string, string][] {
  return Object.entries(group).flatMap(([name, value]) => {
    const key = prefix === '' ? name : `${prefix}.${name}`;
    return typeof value === 'string' ? [[key, value] as [string, string]] : texts(value, key);
  });
}

const russian = new Map(texts(ru));
const russianTexts = new Set(russian.values());

/**
 * The English texts that must not show in Russian: those whose Russian text
 * differs and that no Russian text spells the same ("Email", "Gmail" are both).
 * Placeholders match anything; texts of fewer than three letters besides them
 * ("{n}m") would match too much and are left out.
 */
const ENGLISH_ONLY = texts(en)
  .filter(([key, text]) => russian.get(key) !== text && !russianTexts.has(text))
  .filter(([, text]) => text.replace(/\{[A-Za-z0-9_]+\}/g, '').replace(/[^A-Za-z]/g, '').length >= 3)
  .map(([key, text]) => {
    const pattern = text
      .split(/\{[A-Za-z0-9_]+\}/)
      .map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
      .join('.+?');
    return { key, text, pattern: new RegExp(`^${pattern}$`) };
  });

interface Shown {
  kind: string;
  text: string;
  where: string;
}

/** Every text the page shows or names things with, and where it stands. */
function shownTexts(page: Page): Promise<Shown[]> {
  return page.evaluate(() => {
    const out: { kind: string; text: string; where: string }[] = [];
    const describe = (element: Element) => {
      const id = element.id ? `#${element.id}` : '';
      const slot = element.getAttribute('data-slot');
      return `${element.tagName.toLowerCase()}${id}${slot ? `[data-slot=${slot}]` : ''}`;
    };
    const rendered = (element: Element) => element instanceof HTMLOptionElement || element.checkVisibility();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const element = node.parentElement;
      if (element === null || element.closest('script, style, template') !== null || !rendered(element)) continue;
      const text = (node.textContent ?? '').replace(/\s+/g, ' ').trim();
      if (text !== '') out.push({ kind: 'text', text, where: describe(element) });
    }
    const attributes = ['aria-label', 'title', 'placeholder', 'alt', 'aria-description', 'aria-roledescription', 'aria-valuetext', 'aria-placeholder'];
    for (const element of document.querySelectorAll('*')) {
      if (!rendered(element)) continue;
      for (const name of attributes) {
        const value = element.getAttribute(name)?.trim();
        if (value) out.push({ kind: name, text: value, where: describe(element) });
      }
    }
    out.push({ kind: 'document title', text: document.title, where: 'document' });
    return out;
  });
}

/** The English texts a screen shows; with the screen's name, so a failure says where. */
async function expectRussian(page: Page, screen: string): Promise<void> {
  expect(await page.evaluate(() => document.documentElement.lang)).toBe('ru');
  const shown = await shownTexts(page);
  const english = shown
    .map((item) => ({ ...item, key: ENGLISH_ONLY.find((entry) => entry.pattern.test(item.text))?.key }))
    .filter((item) => item.key !== undefined);
  expect({ screen, english }).toEqual({ screen, english: [] });
  // The scan saw the screen: it holds Russian texts of its own.
  expect(shown.filter((item) => /[А-Яа-яЁё]/.test(item.text)).length).toBeGreaterThan(3);
}

/** Signs in ahead and switches the language in Settings → General, as a user does. */
async function openInRussian(account: { email: string; password: string }, path = '/mail/inbox') {
  const opened = await app.open({ token: await app.token(account), path });
  const { page } = opened;
  await page.locator('[data-testid="profile-button"]').waitFor({ timeout: 20_000 });
  await page.locator('[data-testid="profile-button"]').click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  const language = page.locator('#settings-language');
  await language.waitFor();
  await language.selectOption('ru');
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('ru');
  await page.getByRole('heading', { name: ru.settings.reading }).waitFor();
  return opened;
}

const settingsDialog = '[data-slot="settings-dialog"]';

describe('the interface in Russian', () => {
  it('shows no English text on the mail screens, their menus and dialogs', async () => {
    const { context, page } = await openInRussian(DEMO.alice);
    try {
      await expectRussian(page, 'settings, general');
      // The names of the switches change with their captions.
      expect(await page.locator('#settings-threads').getAttribute('aria-label')).toBe(ru.settings.threads);
      expect(await page.locator('#settings-images').getAttribute('aria-label')).toBe(ru.settings.remoteImages);

      for (const tab of ['accounts', 'devices', 'profile']) {
        await page.locator(`${settingsDialog} [data-tab="${tab}"]:visible`).click();
        await page.locator(`${settingsDialog} [data-tab="${tab}"][aria-current="page"]:visible`).waitFor();
        if (tab === 'devices') await page.locator(`${settingsDialog} [data-slot="current-device"]`).waitFor();
        await expectRussian(page, `settings, ${tab}`);
      }
      await page.locator(`${settingsDialog} [data-tab="accounts"]:visible`).click();
      await page.locator(`${settingsDialog} [data-slot="mailbox-row"]`).first().click();
      await page.locator(`${settingsDialog} [data-action="back"]`).waitFor();
      await expectRussian(page, 'settings, a mailbox');
      await page.keyboard.press('Escape');
      await page.locator(settingsDialog).waitFor({ state: 'detached' });

      const rows = page.locator('[data-pane="list"] [data-id]');
      await rows.first().waitFor();
      await expectRussian(page, 'mail, nothing open');

      await rows.nth(1).click();
      await page.locator('[data-slot="reader-toolbar"]').waitFor();
      await expectRussian(page, 'mail, a message open');

      await page.locator(`[data-slot="reader-toolbar"] button[aria-label="${ru.message.more}"]`).click();
      await page.getByRole('menu').waitFor();
      await expectRussian(page, "the reader's menu");
      await page.keyboard.press('Escape');
      await page.getByRole('menu').waitFor({ state: 'detached' });

      await rows.nth(1).click({ button: 'right' });
      await page.getByRole('menu').waitFor();
      await expectRussian(page, "a row's menu");
      await page.keyboard.press('Escape');
      await page.getByRole('menu').waitFor({ state: 'detached' });

      await rows.nth(1).focus();
      await page.keyboard.press('/');
      await page.locator('[data-pane="list"] input[type="search"]').waitFor();
      await page.keyboard.type('zzzz-nothing');
      await page.getByText(ru.list.emptySearch).waitFor();
      await expectRussian(page, 'the search row, nothing found');
      await page.keyboard.press('Escape');
      await rows.first().waitFor();

      await rows.nth(1).focus();
      await page.keyboard.press('Control+a');
      await page.locator('[data-testid="bulk-bar"]').waitFor();
      expect(await page.locator('[data-testid="bulk-bar"]').getAttribute('aria-label')).toMatch(/^Выбрано: \d+$/);
      await expectRussian(page, 'the bulk bar');
      await page.keyboard.press('Escape');

      await rows.nth(1).focus();
      await page.keyboard.press('m');
      await page.locator('[data-testid="move-dialog"]').waitFor();
      await expectRussian(page, 'the move dialog');
      await page.keyboard.press('Escape');
      await page.locator('[data-testid="move-dialog"]').waitFor({ state: 'detached' });

      await page.keyboard.press('c');
      await page.locator('[data-compose-dialog]').waitFor();
      await page.locator('[data-compose-dialog] select').waitFor();
      await expectRussian(page, 'compose');
      await page.keyboard.press('Escape');
      await page.locator('[data-compose-dialog]').waitFor({ state: 'detached' });

      const folder = page.locator('[data-pane="sidebar"] [data-folder-id]', { hasText: 'Receipts' }).first();
      await folder.hover();
      await folder.getByRole('button', { name: ru.sidebar.folderActions }).click();
      await page.getByRole('menu').waitFor();
      await expectRussian(page, "a folder's menu");
      await page.keyboard.press('Escape');
      await page.getByRole('menu').waitFor({ state: 'detached' });

      await page.locator('[data-testid="profile-button"]').click();
      await page.getByRole('menu').waitFor();
      await expectRussian(page, 'the profile menu');
      await page.getByRole('menuitem', { name: ru.sidebar.addAccount }).click();
      await page.locator('[data-add-account-dialog]').waitFor();
      await expectRussian(page, 'add mailbox');
      await page.keyboard.press('Escape');
      await page.locator('[data-add-account-dialog]').waitFor({ state: 'detached' });
    } finally {
      await context.close();
    }
  });

  it.each([1, 2, 5, 21])('the console reads one wording for a count of %i', async (n) => {
    await app.control('counts', { n });
    const { context, page } = await openInRussian(DEMO.admin, '/mail');
    try {
      await page.locator(`${settingsDialog} [data-tab="profile"]:visible`).click();
      await page.locator(`${settingsDialog} [data-action="admin"]`).click();
      await page.locator('[data-section="overview"] [data-kpi]').first().waitFor();
      await expectRussian(page, `console overview, ${n}`);
      const lines = await page.locator('[data-kpi]').evaluateAll((cards) =>
        cards.map((card) => card.querySelector('[data-kpi-line]')?.textContent?.replace(/\s+/g, ' ').trim() ?? card.textContent),
      );
      // Written out: what a Russian reader reads, the same words for every number.
      expect(lines.slice(0, 3)).toEqual([
        `${n} с подтверждённым email · Новых за 30 дней: ${n}`,
        `${n} сегодня · ${n} за 7 дней · ${n} за 30 дней`,
        `Работают: ${n} · ${n} на паузе · ${n} с ошибками`,
      ]);
      expect(lines[3]).toMatch(new RegExp(`^Писем: ${n} \\(.+\\) · Тел писем: ${n} \\(.+\\)$`));

      await page.getByRole('button', { name: ru.admin.users }).click();
      await page.getByPlaceholder(ru.admin.search).fill('alice@');
      await expect.poll(() => page.locator('[data-user-row]').count()).toBe(1);
      expect(await page.locator('[data-user-row] [data-paused]').getAttribute('title')).toBe(`${n} на паузе`);
      await expectRussian(page, `console users, ${n}`);

      await page.locator('[data-user-row]').click();
      await page.locator('[data-section="user"] [data-account]').first().waitFor();
      await expectRussian(page, `console user, ${n}`);
      expect(await page.locator('[data-card="user"]').innerText()).toContain(`Push-устройств: ${n}`);
      expect(await page.locator('[data-account]').first().innerText()).toMatch(new RegExp(`Писем: ${n} · \\d`));
      expect(await page.locator('[data-card="accounts"] th').allInnerTexts()).toContain('Писем');

      for (const section of ['events', 'sync']) {
        await page.getByRole('button', { name: ru.admin[section as 'events' | 'sync'] }).click();
        await page.locator(`[data-section="${section}"]`).waitFor();
        await page.locator(`[data-section="${section}"] tbody tr`).first().waitFor();
        await expectRussian(page, `console ${section}`);
      }
    } finally {
      await context.close();
      await app.control('counts', { n: null });
    }
  });
});
