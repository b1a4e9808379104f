import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fromBase64, open, readFile, readTextFileLines, toBase64, writeFile, writeTextFile } from '@/shell/fs';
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
  ])('encodes %s as the standard base64 and back', (_what, bytes) => {
    const text = toBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(fromBase64(text)).toEqual(bytes);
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

  it('writes text as UTF-8 and can append', async () => {
    await writeTextFile('/tmp/log.txt', 'Привет\n', { append: true });
    expect(bridge.invoke).toHaveBeenCalledWith('fs|write_file', {
      path: '/tmp/log.txt',
      data: Buffer.from('Привет\n', 'utf8').toString('base64'),
      append: true,
    });
  });

  it('reads a file back into bytes', async () => {
    bridge.answer('fs|read_file', Buffer.from([9, 8, 7]).toString('base64'));
    await expect(readFile('/tmp/a.bin')).resolves.toEqual(Uint8Array.of(9, 8, 7));
    expect(bridge.invoke).toHaveBeenCalledWith('fs|read_file', { path: '/tmp/a.bin' });
  });

  it('writes through an opened file', async () => {
    bridge.answer('fs|open', 4);
    bridge.answer('fs|write', 2);
    const file = await open('/tmp/o.txt', { write: true, create: true });
    await expect(file.write(Uint8Array.of(104, 105))).resolves.toBe(2);
    expect(bridge.invoke.mock.calls).toEqual([
      ['fs|open', { path: '/tmp/o.txt', options: { write: true, create: true } }],
      ['fs|write', { rid: 4, data: 'aGk=' }],
    ]);
  });

  it('reads lines until the shell says it is done', async () => {
    const lines = [
      { line: 'first', done: false },
      { line: '', done: false },
      { line: null, done: true },
    ];
    bridge.invoke.mockImplementation(async (cmd: string) => (cmd === 'fs|read_text_file_lines' ? 3 : lines.shift()));
    const seen: string[] = [];
    for await (const line of await readTextFileLines('/tmp/l.txt')) seen.push(line);
    expect(seen).toEqual(['first', '']);
    expect(bridge.invoke.mock.calls).toEqual([
      ['fs|read_text_file_lines', { path: '/tmp/l.txt' }],
      ['fs|read_text_file_lines_next', { rid: 3 }],
      ['fs|read_text_file_lines_next', { rid: 3 }],
      ['fs|read_text_file_lines_next', { rid: 3 }],
    ]);
  });
});
