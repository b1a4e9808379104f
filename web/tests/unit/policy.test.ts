// The page's content security policy: every inline script is admitted by its
// hash (an edit to the script without the hash would leave the splash unthemed).
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const html = readFileSync(resolve(import.meta.dirname, '../../index.html'), 'utf8');
const manifest = JSON.parse(readFileSync(resolve(import.meta.dirname, '../../public/manifest.webmanifest'), 'utf8')) as Record<string, unknown>;

function policy(): Map<string, string[]> {
  const content = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]+)"/.exec(html)?.[1];
  if (content === undefined) throw new Error('the page declares no policy');
  return new Map(
    content.split(';').map((directive) => {
      const [name, ...sources] = directive.trim().split(/\s+/);
      return [name!, sources];
    }),
  );
}

describe('the page policy', () => {
  it('admits each inline script by its SHA-256 and nothing else inline', () => {
    const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1]!);
    expect(inline.length).toBeGreaterThan(0);
    const hashes = inline.map((code) => `'sha256-${createHash('sha256').update(code, 'utf8').digest('base64')}'`);
    const scripts = policy().get('script-src')!;
    expect(scripts).toEqual(["'self'", ...hashes]);
  });

  it.each([
    ['default-src', ["'self'"]],
    ['style-src', ["'self'", "'unsafe-inline'"]],
    ['connect-src', ["'self'", 'http:', 'https:', 'ws:', 'wss:']],
    ['frame-src', ['blob:']],
    ['object-src', ["'none'"]],
    ['base-uri', ["'none'"]],
    ['form-action', ["'none'"]],
  ])('sets %s to %j', (name, sources) => {
    expect(policy().get(name)).toEqual(sources);
  });

  it('is declared before anything it governs', () => {
    expect(html.indexOf('Content-Security-Policy')).toBeLessThan(html.indexOf('<script'));
    expect(html.indexOf('Content-Security-Policy')).toBeLessThan(html.indexOf('<link'));
  });
});

describe('the web manifest', () => {
  it('names the application, its start and its icons', () => {
    expect(manifest).toEqual({
      name: 'Quorvelle',
      short_name: 'Quorvelle',
      description: 'Почта. Просто.',
      start_url: '/mail',
      scope: '/',
      display: 'standalone',
      background_color: '#fdfcfb',
      theme_color: '#f28a2c',
      icons: [
        { src: '/favicon.png?v=20260916-2', sizes: '256x256', type: 'image/png' },
        { src: '/icon-512.png?v=20260916-2', sizes: '512x512', type: 'image/png', purpose: 'any maskable' },
      ],
    });
  });
});
