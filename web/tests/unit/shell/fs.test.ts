import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { toBase64, writeFile } from '@/shell/fs';
import { type FakeBridge, installFakeBridge, removeFakeBridge } from './fakeBridge';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => {
  removeFakeBridge();
});

// A repeatable byte pattern long enough to cross the encoder's chunks.
function pattern(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let state = 12345;
  for (let i = 0; i < length; i += 1) {
    state = (state * 1103515245 + 12345) % 2147483648;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

describe('bytes as base64', () => {
  it.each([
    ['nothing', new Uint8Array()],
    ['one byte', Uint8Array.of(0)],
    ['the extremes', Uint8Array.of(0, 1, 127, 128, 254, 255)],
    ['more than one chunk', pattern(40_003)],
  ])('encodes %s as the standard base64', (_what, bytes) => {
    expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('file access', () => {
  it('writes a file as base64 data', async () => {
    const bytes = pattern(70_000);
    await writeFile('/home/u/Downloads/a.bin', bytes.buffer as ArrayBuffer);
    expect(bridge.invoke).toHaveBeenCalledWith('fs|write_file', {
      path: '/home/u/Downloads/a.bin',
      data: Buffer.from(bytes).toString('base64'),
    });
  });
});
