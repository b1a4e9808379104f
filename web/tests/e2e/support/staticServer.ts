// Serves the built application from dist/ on 127.0.0.1. Like the hosted origin,
// a path without a file extension is a route of the application and gets
// index.html; any other unknown path is a 404.
import { createReadStream, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

// QUORVELLE_E2E_DIST names another build of the application (each build tree has its own).
export const distDir = resolve(process.env.QUORVELLE_E2E_DIST ?? resolve(import.meta.dirname, '../../../../dist'));

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

function isFile(root: string, file: string): boolean {
  try {
    return file.startsWith(root) && statSync(file).isFile();
  } catch {
    return false;
  }
}

export async function serveDist(root = distDir): Promise<StaticServer> {
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    let file = normalize(join(root, path === '/' ? '/index.html' : path));
    if (!isFile(root, file) && extname(path) === '') file = join(root, 'index.html');
    if (!isFile(root, file)) {
      response.writeHead(404).end('Not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}
