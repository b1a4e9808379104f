// Chromium in a stand-in network of its own, to count what a page reaches for:
// host lookups and TCP connections, not only HTTP requests. The browser runs in
// a private network and mount namespace (`unshare`, as root) where
// tests/lookout/lookout.py answers every lookup with 127.0.0.1 and writes it
// down, and listens on ports 80 and 443. The test's own servers stay outside:
// each of their ports is carried into the namespace over a Unix socket.
// The profile is a persistent one: an off-the-record profile never preconnects.
import { mkdtemp, readFile, rm, writeFile, chmod } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium, type BrowserContext } from 'playwright-core';
import { chromiumArgs } from './browser';

const LOOKOUT = path.resolve(import.meta.dirname, '../../../../tests/lookout/lookout.py');

export interface NetworkEvent {
  kind: 'dns' | 'tcp' | 'http';
  /** The looked-up name, the port connected to, or the host and path asked for. */
  detail: string;
}

export interface Lookout {
  context: BrowserContext;
  /** Everything seen so far, in order. */
  events(): Promise<NetworkEvent[]>;
  close(): Promise<void>;
}

function relay(socketPath: string, port: number): Promise<net.Server> {
  const server = net.createServer((inside) => {
    const outside = net.connect(port, '127.0.0.1');
    inside.pipe(outside).pipe(inside);
    const end = () => {
      inside.destroy();
      outside.destroy();
    };
    inside.on('error', end);
    outside.on('error', end);
  });
  return new Promise((resolve) => server.listen(socketPath, () => resolve(server)));
}

/** The port of a local address, for `launchWithLookout`'s ports. */
export function portOf(url: string): number {
  return Number(new URL(url).port);
}

/** What reached the senders: every connection, and the lookups of names in `domain` (the browser's own lookups aside). */
export function senderEvents(events: NetworkEvent[], domain: string): NetworkEvent[] {
  return events.filter((event) => event.kind !== 'dns' || event.detail.split(' ')[0]!.endsWith(`.${domain}`));
}

/**
 * A persistent Chromium context whose network is the stand-in; `ports` of 127.0.0.1 stay reachable.
 * Only names in `domain` resolve: the browser's own background services find no host, so every
 * connection seen is one to a name of the domain (or to an address a page named).
 */
export async function launchWithLookout(ports: number[], domain: string, viewport = { width: 1400, height: 900 }): Promise<Lookout> {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'quorvelle-lookout-'));
  const log = path.join(dir, 'events.log');
  await writeFile(log, '');
  const relays = await Promise.all(ports.map((port) => relay(path.join(dir, `${port}.sock`), port)));
  const forwards = ports.map((port) => `--forward ${port}=${path.join(dir, `${port}.sock`)}`).join(' ');
  const chromiumPath = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
  const wrapper = path.join(dir, 'chromium');
  await writeFile(
    wrapper,
    `#!/bin/sh\nexec unshare --net --mount /usr/bin/python3 '${LOOKOUT}' --log '${log}' --answer '${domain}' ${forwards} -- '${chromiumPath}' "$@"\n`,
  );
  await chmod(wrapper, 0o755);
  const profile = path.join(dir, 'profile');
  const context = await chromium.launchPersistentContext(profile, { executablePath: wrapper, args: chromiumArgs, viewport });

  return {
    context,
    async events() {
      const text = await readFile(log, 'utf8');
      return text
        .split('\n')
        .filter((line) => line !== '')
        .map((line) => {
          const [kind, ...rest] = line.split(' ');
          return { kind: kind as NetworkEvent['kind'], detail: rest.join(' ') };
        });
    },
    async close() {
      await context.close();
      await Promise.all(relays.map((server) => new Promise<void>((resolve) => server.close(() => resolve()))));
      await rm(dir, { recursive: true, force: true });
    },
  };
}
