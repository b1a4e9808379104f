// The control interface for tests (under /__control/): shape the next answers,
// push live frames, let mail arrive, read the outbox and reset the data.
import type { ServiceContext } from './context';
import { badRequest, notFound, ServiceError } from './http';
import { deliver, type NewAttachment } from './mutations';
import { fields, text, type Fields } from './validate';

interface Matcher {
  method?: string;
  /** A path below /api/v1; a trailing "*" matches every path that starts so. */
  path?: string;
  remaining: number;
}

export interface FailRule extends Matcher {
  status: number;
  code: string;
  message: string;
}

export interface DelayRule extends Matcher {
  ms: number;
  /** `before`: the request is handled late; `after`: handled at once, answered late. */
  when: 'before' | 'after';
}

function matches(rule: Matcher, method: string, path: string): boolean {
  if (rule.method && rule.method.toUpperCase() !== method) return false;
  if (!rule.path) return true;
  return rule.path.endsWith('*') ? path.startsWith(rule.path.slice(0, -1)) : path === rule.path;
}

export class ControlRules {
  private failures: FailRule[] = [];
  private delays: DelayRule[] = [];

  /** Takes the first matching rule of a list, counting one use. */
  private static take<T extends Matcher>(rules: T[], method: string, path: string): T | undefined {
    const rule = rules.find((r) => matches(r, method, path));
    if (rule) {
      rule.remaining -= 1;
      if (rule.remaining <= 0) rules.splice(rules.indexOf(rule), 1);
    }
    return rule;
  }

  failure(method: string, path: string): FailRule | undefined {
    return ControlRules.take(this.failures, method, path);
  }

  delay(method: string, path: string): DelayRule | undefined {
    return ControlRules.take(this.delays, method, path);
  }

  addFailure(rule: FailRule): void {
    this.failures.push(rule);
  }

  addDelay(rule: DelayRule): void {
    this.delays.push(rule);
  }

  clear(): void {
    this.failures = [];
    this.delays = [];
  }
}

function count(body: Fields, key: string, fallback: number, max: number): number {
  const value = body[key] ?? fallback;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 0 || value > max) {
    throw badRequest(`${key} must be a whole number up to ${max}`);
  }
  return value;
}

function matcher(body: Fields): Matcher {
  return {
    method: text(body, 'method', { optional: true, max: 10 }),
    path: text(body, 'path', { optional: true, max: 500 }),
    remaining: count(body, 'times', 1, 1000) || 1,
  };
}

/** Attachments of a delivered message: `data` is the file's bytes in base64. */
function deliveredAttachments(value: unknown): NewAttachment[] | undefined {
  if (value === undefined) return undefined;
  if (!Array.isArray(value) || value.length > 20) throw badRequest('attachments must be a list of at most 20');
  return value.map((entry) => {
    const item = fields(entry);
    return {
      filename: text(item, 'filename', { max: 255 }),
      contentType: text(item, 'contentType', { max: 255 }),
      data: Buffer.from(text(item, 'data', { max: 2_000_000 }), 'base64'),
      inline: item.inline === true,
      contentId: text(item, 'contentId', { optional: true, max: 255 }),
    };
  });
}

export interface ControlHost {
  service: ServiceContext;
  rules: ControlRules;
  reset(): Promise<unknown>;
}

/** Handles one control request; the answer is sent as JSON (undefined: 204). */
export async function control(host: ControlHost, method: string, action: string, body: unknown, query: URLSearchParams) {
  const { service, rules } = host;
  const state = service.state;
  const input = () => fields(body);
  const userOf = (key: string) => {
    const wanted = text(input(), key, { max: 254 });
    const user = state.users.get(wanted) ?? state.userByEmail(wanted);
    if (!user) throw notFound(`No user ${wanted}`);
    return user;
  };

  switch (`${method} ${action}`) {
    case 'POST reset':
      return { accounts: await host.reset() };
    case 'POST fail': {
      const status = count(input(), 'status', 500, 599);
      if (status < 400) throw badRequest('status must be 400 or above');
      rules.addFailure({
        ...matcher(input()),
        status,
        code: text(input(), 'code', { optional: true, max: 100 }) ?? 'http_error',
        message: text(input(), 'message', { optional: true, max: 1000 }) ?? 'Failure made by the control interface',
      });
      return undefined;
    }
    case 'POST delay': {
      const when = input().when ?? 'after';
      if (when !== 'before' && when !== 'after') throw badRequest('when must be "before" or "after"');
      rules.addDelay({ ...matcher(input()), ms: count(input(), 'ms', 1000, 600_000), when });
      return undefined;
    }
    case 'POST event': {
      const user = userOf('user');
      const type = text(input(), 'type', { max: 100 });
      return { delivered: service.emit(user.id, type, input().data ?? null) };
    }
    case 'POST deliver': {
      const to = text(input(), 'to', { max: 254 }).trim().toLowerCase();
      const account = [...state.accounts.values()].find((a) => a.email === to);
      if (!account) throw notFound(`No mailbox ${to}`);
      const from = input().from === undefined ? { name: 'Test Sender', email: 'sender@quorvelle.test' } : input().from;
      const sender = fields(from);
      const message = deliver(
        service,
        account,
        {
          from: { name: text(sender, 'name', { optional: true, max: 200 }) ?? '', email: text(sender, 'email', { max: 254 }) },
          to: [{ name: '', email: account.email }],
          subject: text(input(), 'subject', { optional: true, max: 2000 }) ?? 'A new message',
          text: text(input(), 'text', { optional: true, max: 100_000 }) ?? 'Hello from the control interface.',
          html: text(input(), 'html', { optional: true, max: 100_000 }) ?? '',
          threadId: text(input(), 'threadId', { optional: true, max: 200 }),
          attachments: deliveredAttachments(input().attachments),
        },
        input().notify !== false,
      );
      return state.summary(message);
    }
    case 'POST features': {
      const value = input().emailVerification;
      if (typeof value !== 'boolean') throw badRequest('emailVerification must be true or false');
      state.features.emailVerification = value;
      return { ...state.features };
    }
    case 'POST counts': {
      // Every count of the administration console reads n; null gives the real ones back.
      const n = input().n ?? null;
      state.consoleCount = n === null ? null : count(input(), 'n', 0, 1_000_000);
      return { n: state.consoleCount };
    }
    case 'GET outbox': {
      const to = query.get('to')?.toLowerCase();
      return { items: state.outbox.filter((mail) => !to || mail.to === to) };
    }
    case 'GET connections': {
      const user = query.get('user') ?? '';
      const found = state.users.get(user) ?? state.userByEmail(user);
      return { count: found ? service.hub.connectionsOf(found.id) : 0 };
    }
    default:
      throw new ServiceError(404, 'not_found', `No control action ${method} ${action}`);
  }
}

/**
 * The tests' side of the interface: a GET without a body, a POST of JSON with
 * one; answers the JSON reply (nothing for 204) and throws on a refusal.
 */
export async function callControl(serviceUrl: string, action: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${serviceUrl}/__control/${action}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`control ${action} answered ${response.status}: ${await response.text()}`);
  return response.status === 204 ? undefined : response.json();
}
