// The live-events socket: the first frame must be {"type":"auth","token"}; the service
// answers {"type":"ready"} and then pushes {"type","data"} frames as the data changes.
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type RawData, type WebSocket } from 'ws';

const AUTH_WAIT_MS = 10_000;
/** Application close code for a refused or missing authentication. */
export const CLOSE_UNAUTHORIZED = 4401;

export interface SocketOwner {
  userId: string;
  sessionId: string;
}

export type Authenticate = (token: string) => SocketOwner | null;

function parseAuthFrame(data: RawData): string | null {
  try {
    const frame = JSON.parse(data.toString()) as unknown;
    if (typeof frame !== 'object' || frame === null) return null;
    const { type, token } = frame as { type?: unknown; token?: unknown };
    return type === 'auth' && typeof token === 'string' && token !== '' ? token : null;
  } catch {
    return null;
  }
}

export class LiveHub {
  private readonly server = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 });
  private readonly owners = new Map<WebSocket, SocketOwner>();
  private readonly waiting = new Set<WebSocket>();

  constructor(private readonly authenticate: Authenticate) {}

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    this.server.handleUpgrade(req, socket, head, (ws) => this.accept(ws));
  }

  private accept(ws: WebSocket): void {
    this.waiting.add(ws);
    const timer = setTimeout(() => ws.close(CLOSE_UNAUTHORIZED, 'authentication required'), AUTH_WAIT_MS);
    ws.on('close', () => {
      clearTimeout(timer);
      this.waiting.delete(ws);
      this.owners.delete(ws);
    });
    ws.on('error', () => ws.terminate());
    ws.once('message', (data) => {
      clearTimeout(timer);
      this.waiting.delete(ws);
      const token = parseAuthFrame(data);
      const owner = token === null ? null : this.authenticate(token);
      if (owner === null) {
        ws.close(CLOSE_UNAUTHORIZED, 'unauthorized');
        return;
      }
      this.owners.set(ws, owner);
      // Later frames from the client mean nothing to the service.
      ws.send(JSON.stringify({ type: 'ready', data: null }));
    });
  }

  /** Sends one frame to every socket of the user, except those of `exceptSession`. */
  publish(userId: string, type: string, data: unknown, exceptSession?: string): number {
    const text = JSON.stringify({ type, data });
    let delivered = 0;
    for (const [ws, owner] of this.owners) {
      if (owner.userId !== userId || owner.sessionId === exceptSession) continue;
      ws.send(text);
      delivered += 1;
    }
    return delivered;
  }

  connectionsOf(userId: string): number {
    let count = 0;
    for (const owner of this.owners.values()) if (owner.userId === userId) count += 1;
    return count;
  }

  /** Ends the sockets of a session that was signed out or revoked. */
  closeWhere(predicate: (owner: SocketOwner) => boolean): void {
    for (const [ws, owner] of this.owners) if (predicate(owner)) ws.close(CLOSE_UNAUTHORIZED, 'session ended');
  }

  /** Drops every connection, as a restart of the service would. */
  disconnectAll(): void {
    for (const ws of [...this.owners.keys(), ...this.waiting]) ws.terminate();
    this.owners.clear();
    this.waiting.clear();
  }

  shutdown(): void {
    this.disconnectAll();
    this.server.close();
  }
}
