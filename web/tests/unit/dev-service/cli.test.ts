// @vitest-environment node
import { spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { describe, expect, it } from 'vitest';
import { parseArguments } from '../../../dev-service/options';

const web = resolve(import.meta.dirname, '../../..');

function start(args: string[], count: number) {
  const child = spawn(resolve(web, 'node_modules/.bin/tsx'), ['dev-service/main.ts', ...args], { cwd: web });
  const lines: string[] = [];
  const first = new Promise<string[]>((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`only got ${JSON.stringify(lines)}`)), 20_000);
    child.on('error', fail);
    createInterface({ input: child.stdout }).on('line', (line) => {
      lines.push(line);
      if (lines.length === count) {
        clearTimeout(timer);
        done(lines);
      }
    });
  });
  return { first, stop: () => child.kill('SIGTERM') };
}

describe('the command line', () => {
  it('prints its loopback address first, then one JSON sign-in per demo account', async () => {
    const service = start(['--port', '0'], 5);
    try {
      const [address, ...accounts] = await service.first;
      expect(address).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
      expect(Number(new URL(address!).port)).toBeGreaterThan(0);
      expect(accounts.map((line) => JSON.parse(line) as unknown)).toEqual([
        { email: 'admin@quorvelle.test', password: 'admin-demo-1' },
        { email: 'alice@quorvelle.test', password: 'alice-demo-1' },
        { email: 'bob@quorvelle.test', password: 'bob-demo-1' },
        { email: 'carol@quorvelle.test', password: 'carol-demo-1' },
      ]);
      const feed = await fetch(`${address}/api/v1/updates/linux/x86_64/1.0.0`);
      expect(feed.status).toBe(204);
    } finally {
      service.stop();
    }
  }, 30_000);
});

describe('a port already in use', () => {
  it('ends with one clear line and a failing status, not a stack trace', async () => {
    const holder = createServer();
    await new Promise<void>((listening) => holder.listen(0, '127.0.0.1', listening));
    const port = (holder.address() as { port: number }).port;
    try {
      const child = spawn(resolve(web, 'node_modules/.bin/tsx'), ['dev-service/main.ts', '--port', String(port)], { cwd: web });
      let stderr = '';
      child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
      const status = await new Promise<number | null>((ended) => child.on('exit', ended));
      expect(status).toBe(1);
      expect(stderr.trim().split('\n')).toEqual([
        `dev-service: port ${port} on 127.0.0.1 is already in use; stop what holds it or pick another port`,
      ]);
    } finally {
      holder.close();
    }
  }, 30_000);
});

describe('options', () => {
  it.each([
    [[], {}],
    [['--port', '0'], { port: 0 }],
    [['--port=9000'], { port: 9000 }],
    [['--large-mailbox'], { largeMailbox: 10_000 }],
    [['--large-mailbox', '250', '--port', '1'], { largeMailbox: 250, port: 1 }],
    [['--large-mailbox', '--no-email-verification'], { largeMailbox: 10_000, emailVerification: false }],
  ])('%j gives %j', (args, expected) => {
    expect(parseArguments(args)).toEqual(expected);
  });

  it.each([[['--port']], [['--port', '70000']], [['--port', 'x']], [['--host', '0.0.0.0']]])('%j is refused', (args) => {
    expect(() => parseArguments(args)).toThrow();
  });
});
