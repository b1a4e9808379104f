// Custom properties that components set on their own elements (an inline
// `'--name'` style or a `[--name:…]` class) must be registered as not
// inherited: WebKit caches a style for every new set of inherited custom
// properties it meets and keeps those made from style sheet rules for the
// document's life, so an inherited one on an element that is restyled at every
// message opened grows the page's memory with every open.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SOURCE = resolve(import.meta.dirname, '../../../src');

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(vue|ts)$/.test(entry.name) ? [path] : [];
  });
}

/** Names set on elements: `'--name':` in style bindings and `[--name:` in class lists. */
function variablesSetOnElements(text: string): Set<string> {
  const names = new Set<string>();
  for (const match of text.matchAll(/['"](--[\w-]+)['"]\s*:/g)) names.add(match[1]!);
  for (const match of text.matchAll(/\[(--[\w-]+):/g)) names.add(match[1]!);
  return names;
}

/** Names registered with `@property` and `inherits: false`. */
function notInherited(css: string): Set<string> {
  const names = new Set<string>();
  for (const match of css.matchAll(/@property\s+(--[\w-]+)\s*\{([^}]*)\}/g)) {
    if (/inherits\s*:\s*false/.test(match[2]!)) names.add(match[1]!);
  }
  return names;
}

describe('custom properties set on elements', () => {
  it('reads both ways of setting one and only registrations that do not inherit', () => {
    expect([...variablesSetOnElements(`:style="{ '--a-b': x }" class="p-1 [--c:16px] phone:[--d:1px]"`)]).toEqual([
      '--a-b',
      '--c',
      '--d',
    ]);
    expect([
      ...notInherited('@property --a { syntax: "*"; inherits: false; } @property --b { syntax: "*"; inherits: true; }'),
    ]).toEqual(['--a']);
  });

  it('are all registered as not inherited', () => {
    const set = new Set<string>();
    for (const file of sourceFiles(SOURCE)) {
      for (const name of variablesSetOnElements(readFileSync(file, 'utf8'))) set.add(name);
    }
    // The ones the list rows, the avatars and the account marks set.
    expect([...set]).toEqual(expect.arrayContaining(['--row-preview-line', '--avatar-color', '--account-color']));
    const registered = notInherited(readFileSync(join(SOURCE, 'styles/main.css'), 'utf8'));
    expect([...set].filter((name) => !registered.has(name))).toEqual([]);
  });
});
