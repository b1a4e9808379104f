// What every route handler is given: the service (its data, its live hub, its
// timers) and the request, with the signed-in user where the route needs one.
import type { LiveHub } from './live';
import { compilePattern } from './http';
import type { ServiceState, StoredSession, StoredUser } from './state';

export class ServiceContext {
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(
    public state: ServiceState,
    readonly hub: LiveHub,
    public baseUrl: string,
  ) {}

  /** Runs `task` later on the data of now; a reset or shutdown cancels it. */
  later(ms: number, task: () => void): void {
    const state = this.state;
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (this.state === state) task();
    }, ms);
    this.timers.add(timer);
  }

  cancelTimers(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }

  /** One live frame to the user's sockets; `exceptSession` skips the device that made the change. */
  emit(userId: string, type: string, data: unknown, exceptSession?: string): number {
    return this.hub.publish(userId, type, data, exceptSession);
  }
}

export interface Auth {
  user: StoredUser;
  session: StoredSession;
}

export interface RequestContext {
  service: ServiceContext;
  state: ServiceState;
  method: string;
  path: string;
  query: URLSearchParams;
  params: Record<string, string>;
  body: unknown;
  form?: FormData;
  fields?: URLSearchParams;
  origin?: string;
  auth: Auth | null;
}

export interface SignedInContext extends RequestContext {
  auth: Auth;
}

/** `verified` also needs a confirmed address while the service requires one. */
export type Access = 'public' | 'user' | 'verified' | 'admin';

export interface Route {
  method: string;
  access: Access;
  match: (path: string) => Record<string, string> | null;
  handle: (ctx: RequestContext) => unknown;
}

export function route(method: string, pattern: string, access: 'public', handle: (ctx: RequestContext) => unknown): Route;
export function route(
  method: string,
  pattern: string,
  access: Exclude<Access, 'public'>,
  handle: (ctx: SignedInContext) => unknown,
): Route;
export function route(
  method: string,
  pattern: string,
  access: Access,
  handle: ((ctx: RequestContext) => unknown) | ((ctx: SignedInContext) => unknown),
): Route {
  // The router checks `access` before calling, so a signed-in handler always gets its user.
  return { method, access, match: compilePattern(pattern), handle: handle as (ctx: RequestContext) => unknown };
}
