// HTTP plumbing of the contract service: errors as the service reports them,
// replies, route patterns, body reading and the origins it answers.
import type { IncomingMessage, ServerResponse } from 'node:http';

/** A refusal with the service's error code; sent as {"error":{"code","message"}}. */
export class ServiceError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

export const badRequest = (message: string, code = 'invalid_request') => new ServiceError(400, code, message);
export const notFound = (what = 'Not found') => new ServiceError(404, 'not_found', what);

/** A handler's answer that is not plain JSON (a plain value is sent as JSON, undefined as 204). */
export type ReplyBody =
  | { kind: 'json'; status: number; value: unknown }
  | { kind: 'bytes'; contentType: string; data: Buffer; filename?: string }
  | { kind: 'html'; status: number; text: string };

export class Reply {
  constructor(readonly body: ReplyBody) {}
}

export const bytesReply = (data: Buffer, contentType: string, filename?: string) =>
  new Reply({ kind: 'bytes', contentType, data, filename });
export const htmlReply = (text: string, status = 200) => new Reply({ kind: 'html', status, text });

/** Splits a route such as "/mail/messages/:id" into literal and named segments. */
export function compilePattern(pattern: string): (path: string) => Record<string, string> | null {
  const parts = pattern.split('/').filter(Boolean);
  return (path) => {
    const segments = path.split('/').filter(Boolean);
    if (segments.length !== parts.length) return null;
    const params: Record<string, string> = {};
    for (let i = 0; i < parts.length; i += 1) {
      const part = parts[i]!;
      let segment: string;
      try {
        segment = decodeURIComponent(segments[i]!);
      } catch {
        return null;
      }
      if (part.startsWith(':')) params[part.slice(1)] = segment;
      else if (part !== segment) return null;
    }
    return params;
  };
}

const LOOPBACK_DEV_ORIGIN = /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/;

/** The shell's page and local development pages; nothing else gets CORS answers. */
export function isAllowedOrigin(origin: string): boolean {
  return origin === 'app://localhost' || LOOPBACK_DEV_ORIGIN.test(origin);
}

export function corsHeaders(origin: string | undefined): Record<string, string> {
  if (origin === undefined || !isAllowedOrigin(origin)) return {};
  return {
    'Access-Control-Allow-Origin': origin,
    'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    'Access-Control-Max-Age': '600',
    Vary: 'Origin',
  };
}

const BODY_LIMIT = 25 * 1024 * 1024;

export async function readBody(req: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const piece of req) {
    const buffer = piece as Buffer;
    size += buffer.length;
    if (size > BODY_LIMIT) throw new ServiceError(413, 'payload_too_large', 'The request body is too large');
    chunks.push(buffer);
  }
  return Buffer.concat(chunks);
}

export interface ParsedBody {
  json: unknown;
  form?: FormData;
  fields?: URLSearchParams;
}

export async function parseBody(contentType: string | undefined, raw: Buffer): Promise<ParsedBody> {
  if (raw.length === 0) return { json: null };
  const type = (contentType ?? '').split(';')[0]!.trim().toLowerCase();
  if (type === 'application/json') {
    try {
      return { json: JSON.parse(raw.toString('utf8')) as unknown };
    } catch {
      throw badRequest('The request body is not valid JSON', 'invalid_json');
    }
  }
  if (type === 'multipart/form-data') {
    try {
      // The platform's own parser; the body is already fully buffered and size-limited.
      const form = await new Response(new Uint8Array(raw), { headers: { 'content-type': contentType ?? '' } }).formData();
      return { json: null, form };
    } catch {
      throw badRequest('The form data could not be read');
    }
  }
  if (type === 'application/x-www-form-urlencoded') return { json: null, fields: new URLSearchParams(raw.toString('utf8')) };
  throw new ServiceError(415, 'unsupported_media_type', 'Send JSON or form data');
}

export function send(res: ServerResponse, headers: Record<string, string>, value: unknown): void {
  if (value === undefined) {
    res.writeHead(204, headers).end();
    return;
  }
  const reply: ReplyBody = value instanceof Reply ? value.body : { kind: 'json', status: 200, value };
  switch (reply.kind) {
    case 'json': {
      const text = JSON.stringify(reply.value);
      res
        .writeHead(reply.status, { ...headers, 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' })
        .end(text);
      return;
    }
    case 'bytes': {
      const disposition = reply.filename ? `inline; filename*=UTF-8''${encodeURIComponent(reply.filename)}` : 'inline';
      res
        .writeHead(200, {
          ...headers,
          'Content-Type': reply.contentType,
          'Content-Length': String(reply.data.length),
          'Content-Disposition': disposition,
          'X-Content-Type-Options': 'nosniff',
        })
        .end(reply.data);
      return;
    }
    case 'html':
      res
        .writeHead(reply.status, {
          ...headers,
          'Content-Type': 'text/html; charset=utf-8',
          'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'",
        })
        .end(reply.text);
  }
}

export function sendError(res: ServerResponse, headers: Record<string, string>, error: ServiceError): void {
  const body = { error: { code: error.code, message: error.message, ...error.details } };
  res.writeHead(error.status, { ...headers, 'Content-Type': 'application/json; charset=utf-8' }).end(JSON.stringify(body));
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
