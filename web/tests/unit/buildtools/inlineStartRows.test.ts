// The built page carries the stored rows painter inline, admitted by its hash
// beside the other inline scripts, and the painter runs as a classic script.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { inlineStartRows, START_ROWS_SLOT, startRowsScript } from '../../../buildtools/inlineStartRows';

const html = readFileSync(resolve(import.meta.dirname, '../../../index.html'), 'utf8');

describe('the inlined stored rows painter', () => {
  it('fills the slot and every inline script of the built page is admitted by its SHA-256', async () => {
    expect(html).toContain(START_ROWS_SLOT);
    const built = await inlineStartRows(html);
    expect(built).not.toContain(START_ROWS_SLOT);
    const inline = [...built.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1]!);
    expect(inline).toHaveLength(2);
    const hashes = inline.map((code) => `'sha256-${createHash('sha256').update(code, 'utf8').digest('base64')}'`);
    const sources = /script-src ([^;]+);/.exec(built)?.[1]?.split(/\s+/) ?? [];
    expect(sources.sort()).toEqual(["'self'", ...hashes].sort());
    // Painted before the application's module script.
    expect(built.indexOf(inline[1]!)).toBeLessThan(built.indexOf('src="/src/main.ts"'));
  });

  it('leaves a page without the slot as it is', async () => {
    expect(await inlineStartRows('<html><body></body></html>')).toBe('<html><body></body></html>');
  });

  it('is a script of its own that exports and imports nothing', async () => {
    const script = await startRowsScript();
    expect(script).not.toMatch(/^\s*(import|export)\s/m);
    // Runs as a classic script without throwing, painting nothing without a stored session.
    localStorage.clear();
    expect(() => new Function(script)()).not.toThrow();
    expect(document.getElementById('start-rows')).toBeNull();
  });
});
