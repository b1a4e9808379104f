// Shared steps of the contract-service tests: one service per file, sign-ins
// through the real client, and a live socket that collects frames.
import WebSocket from 'ws';
import { api, authApi } from '@/api';
import { callControl } from '../../../dev-service/control';
import { startDevService, type DevService } from '../../../dev-service/server';

export const device = { name: 'Vitest on Linux', platform: 'linux' } as const;

export const DEMO = {
  admin: { email: 'admin@quorvelle.test', password: 'admin-demo-1' },
  alice: { email: 'alice@quorvelle.test', password: 'alice-demo-1' },
  bob: { email: 'bob@quorvelle.test', password: 'bob-demo-1' },
  carol: { email: 'carol@quorvelle.test', password: 'carol-demo-1' },
};

export async function startService(): Promise<DevService> {
  const service = await startDevService({ port: 0, now: Date.UTC(2026, 8, 16, 12) });
  api.setServer(service.url);
  api.setToken(null);
  return service;
}

/** Signs in through the client and holds the token there, as the page would. */
export async function signIn(account: { email: string; password: string }): Promise<string> {
  const answer = await authApi.login(account.email, account.password, device);
  api.setToken(answer.token);
  return answer.token;
}

export function control(service: DevService, action: string, body?: unknown): Promise<unknown> {
  return callControl(service.url, action, body);
}

export interface Frame {
  type: string;
  data: unknown;
}

export interface LiveSocket {
  frames: Frame[];
  /** The first frame of `type` at or after the current position, waiting for it if need be. */
  next(type: string, timeoutMs?: number): Promise<Frame>;
  closed: Promise<{ code: number; reason: string }>;
  close(): void;
}

export function openLive(service: DevService, firstFrame: string): LiveSocket {
  const socket = new WebSocket(`${service.url.replace(/^http/, 'ws')}/api/v1/ws`);
  const frames: Frame[] = [];
  const waiters: (() => void)[] = [];
  let cursor = 0;
  socket.on('open', () => socket.send(firstFrame));
  socket.on('message', (data) => {
    frames.push(JSON.parse(data.toString()) as Frame);
    for (const wake of waiters.splice(0)) wake();
  });
  const closed = new Promise<{ code: number; reason: string }>((resolve) =>
    socket.on('close', (code, reason) => resolve({ code, reason: reason.toString() })),
  );
  return {
    frames,
    closed,
    close: () => socket.close(),
    next: (type, timeoutMs = 3000) =>
      new Promise<Frame>((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no ${type} frame; got ${frames.map((f) => f.type).join(', ')}`)), timeoutMs);
        const look = () => {
          const index = frames.findIndex((frame, i) => i >= cursor && frame.type === type);
          if (index === -1) {
            waiters.push(look);
            return;
          }
          cursor = index + 1;
          clearTimeout(timer);
          resolve(frames[index]!);
        };
        look();
      }),
  };
}

export const authFrame = (token: string) => JSON.stringify({ type: 'auth', token });
