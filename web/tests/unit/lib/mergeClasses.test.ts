import { describe, expect, it } from 'vitest';
import { mergeClasses, type ClassValue } from '@/lib/mergeClasses';

describe('mergeClasses', () => {
  it.each<[string, ClassValue[], string]>([
    ['the later radius wins', ['rounded-md', 'rounded-lg'], 'rounded-lg'],
    ['the later padding wins', ['px-2 py-1', 'px-4'], 'py-1 px-4'],
    ['our smallest size is a size, not a colour', ['text-sm', 'text-2xs'], 'text-2xs'],
    ['a size and a colour both stay', ['text-2xs', 'text-muted-foreground'], 'text-2xs text-muted-foreground'],
    ['a later colour replaces the earlier', ['text-muted-foreground', 'text-brand-ink'], 'text-brand-ink'],
    ['brand and unread are colours of one kind', ['bg-brand', 'bg-unread'], 'bg-unread'],
    ['variants keep their own slot', ['rounded-xl', 'phone:rounded-[18px]', 'rounded-lg'], 'phone:rounded-[18px] rounded-lg'],
    ['our own classes pass untouched', ['app-dialog', 'mail-navigation'], 'app-dialog mail-navigation'],
  ])('%s', (_name, inputs, expected) => {
    expect(mergeClasses(...inputs)).toBe(expected);
  });

  it('drops empty inputs and false conditions and flattens lists and records', () => {
    expect(mergeClasses('a', '', null, undefined, false, { b: true, c: false }, ['d', ['e', { f: 1 }]])).toBe('a b d e f');
  });
});
