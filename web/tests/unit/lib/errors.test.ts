import { describe, expect, it } from 'vitest';
import { ApiError } from '@/api';
import { errorText } from '@/lib/errors';

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['an error', new Error('Disk full'), 'Disk full'],
    ['an error of a subclass', new TypeError('not a function'), 'not a function'],
    ['an error without a message', new Error(), ''],
    ['a rejected string (what the shell rejects with)', 'Not allowed: opener|open_url', 'Not allowed: opener|open_url'],
    ['a number', 404, '404'],
    ['nothing', undefined, 'undefined'],
    ['null', null, 'null'],
    ['a plain object', { code: 'x' }, '[object Object]'],
  ])('%s gives its text', (_name, error, text) => {
    expect(errorText(error)).toBe(text);
  });

  it("gives a service error's message", () => {
    expect(errorText(new ApiError(409, 'conflict', 'Already exists'))).toBe('Already exists');
  });
});
