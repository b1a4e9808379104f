import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const html = readFileSync(resolve(import.meta.dirname, '../../index.html'), 'utf8');

function runThemeScript(stored: string | null): string | null {
  const script = /<script>([\s\S]*?)<\/script>/.exec(html)?.[1];
  if (script === undefined) throw new Error('inline theme script missing');
  localStorage.clear();
  if (stored !== null) localStorage.setItem('quorvelle.settings', stored);
  document.documentElement.removeAttribute('data-startup-theme');
  new Function(script)();
  return document.documentElement.getAttribute('data-startup-theme');
}

describe('page shell theme script', () => {
  it.each([
    [null, 'system'],
    ['{"theme":"dark"}', 'dark'],
    ['{"theme":"light","language":"ru"}', 'light'],
    ['not json', 'system'],
    ['{"language":"en"}', 'system'],
    ['null', 'system'],
  ])('stored %s gives %s', (stored, expected) => {
    expect(runThemeScript(stored)).toBe(expected);
  });

  it('declares the head entries the page relies on', () => {
    expect(html).toContain('<html lang="en">');
    expect(html).toContain('content="width=device-width, initial-scale=1.0, viewport-fit=cover"');
    expect(html).toContain('name="referrer" content="no-referrer"');
    expect(html).toContain('name="theme-color" content="#f28a2c"');
    expect(html).toContain('<title>Quorvelle</title>');
    expect(html).toMatch(/id="startup-splash" role="status" aria-busy="true" aria-label="Quorvelle"/);
    expect(html).toContain('<div id="app"></div>');
  });
});
