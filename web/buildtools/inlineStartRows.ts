// Puts the stored rows' painter into the page's head as an inline script, so
// it runs as soon as the style sheets are in, before the application's
// bundle is fetched, and admits it in the page policy by its SHA-256.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { transformWithOxc, type Plugin } from 'vite';

export const START_ROWS_SOURCE = resolve(dirname(fileURLToPath(import.meta.url)), '../src/app/startRows.ts');
/** Where index.html wants the painter: after the application's markup, before its module script. */
export const START_ROWS_SLOT = '<!-- stored rows painter -->';

/** The painter as one classic script: the module's code in a function of its own, then the call. */
export async function startRowsScript(): Promise<string> {
  const { code } = await transformWithOxc(readFileSync(START_ROWS_SOURCE, 'utf8'), START_ROWS_SOURCE, { lang: 'ts' });
  if (/^\s*import\s/m.test(code)) throw new Error('the stored rows painter must import nothing at run time');
  const body = code.replace(/^export\s+(?=(const|function|let|class)\b)/gm, '').replace(/^export\s*\{[^}]*\};?\s*$/gm, '');
  return `(function () {\n${body}\ntry { paintStartRows(window); } catch (error) { /* the application renders the rows itself */ }\n})();`;
}

function policyHash(script: string): string {
  return `'sha256-${createHash('sha256').update(script, 'utf8').digest('base64')}'`;
}

/** A page with the painter in its slot and its hash in the policy's script sources. */
export async function inlineStartRows(html: string): Promise<string> {
  // Pages other than the application's (test pages) have no slot and stay as they are.
  if (!html.includes(START_ROWS_SLOT)) return html;
  const script = await startRowsScript();
  const withPolicy = html.replace(/(script-src 'self'(?: 'sha256-[^']+')*)/, `$1 ${policyHash(script)}`);
  if (withPolicy === html) throw new Error("the page policy has no script-src 'self' to extend");
  return withPolicy.replace(START_ROWS_SLOT, () => `<script>${script}</script>`);
}

export function startRowsPlugin(): Plugin {
  return {
    name: 'quorvelle-start-rows',
    transformIndexHtml: { order: 'pre', handler: (html) => inlineStartRows(html) },
  };
}
