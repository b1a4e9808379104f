import { describe, expect, it } from 'vitest';
import { addRecipients, parseRecipients } from '@/composer/recipients';

describe('parseRecipients', () => {
  it.each([
    ['a bare address', 'ann@example.com', [{ name: '', email: 'ann@example.com' }]],
    ['commas and semicolons', 'a@x.org, b@x.org;c@x.org', ['a@x.org', 'b@x.org', 'c@x.org']],
    ['a pasted list with line feeds and runs of separators', 'a@x.org\n\n;, b@x.org\n', ['a@x.org', 'b@x.org']],
    ['a name with the address in brackets', 'Ann Lee <ann@x.org>', [{ name: 'Ann Lee', email: 'ann@x.org' }]],
    ['a quoted name', '"Ann Lee" < ann@x.org >', [{ name: 'Ann Lee', email: 'ann@x.org' }]],
    ['a quoted name with a comma is named by the part after it', '"Lee, Ann" <ann@x.org>', [{ name: 'Ann', email: 'ann@x.org' }]],
    ['invalid parts are dropped', 'nobody, a@b, a@b.c, x y@z.org, <>, ann@x.org', ['a@b.c', 'ann@x.org']],
    ['brackets inside the address are refused', 'Ann <a<b@x.org>', []],
    ['only blanks', ' , ; \n ', []],
  ])('%s', (_name, text, expected) => {
    const wanted = expected.map((entry) => (typeof entry === 'string' ? { name: '', email: entry } : entry));
    expect(parseRecipients(text)).toEqual(wanted);
  });
});

describe('addRecipients', () => {
  const chips = [{ name: 'Ann', email: 'Ann@Example.com' }];

  it('skips addresses already chips or earlier in the batch, ignoring case', () => {
    expect(
      addRecipients(chips, [
        { name: '', email: 'ann@example.COM' },
        { name: 'B', email: 'b@x.org' },
        { name: '', email: 'B@X.org' },
      ]),
    ).toEqual([...chips, { name: 'B', email: 'b@x.org' }]);
  });

  it('answers null when nothing is new', () => {
    expect(addRecipients(chips, [{ name: '', email: 'ANN@example.com' }])).toBeNull();
  });
});
