// Checks of request bodies; every refusal is a 400 that names the field.
import type { Address, ServerRecord } from '../src/api/types';
import { badRequest } from './http';

export type Fields = Record<string, unknown>;

export const EMAIL_PATTERN = /^[^\s@<>(),;:"]+@[^\s@<>(),;:"]+\.[^\s@<>(),;:".]{2,}$/;

export function isEmail(value: string): boolean {
  return value.length <= 254 && EMAIL_PATTERN.test(value);
}

export function fields(body: unknown): Fields {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badRequest('Send a JSON object');
  return body as Fields;
}

interface TextRule {
  optional?: boolean;
  max?: number;
  allowEmpty?: boolean;
}

export function text(body: Fields, key: string, rule: TextRule & { optional: true }): string | undefined;
export function text(body: Fields, key: string, rule?: TextRule): string;
export function text(body: Fields, key: string, rule: TextRule = {}): string | undefined {
  const value = body[key];
  if (value === undefined || value === null) {
    if (rule.optional) return undefined;
    throw badRequest(`${key} is required`);
  }
  if (typeof value !== 'string') throw badRequest(`${key} must be text`);
  if (!rule.allowEmpty && !rule.optional && value === '') throw badRequest(`${key} is required`);
  if (value.length > (rule.max ?? 10_000)) throw badRequest(`${key} is too long`);
  return value;
}

export function flag(body: Fields, key: string): boolean {
  const value = body[key];
  if (typeof value !== 'boolean') throw badRequest(`${key} must be true or false`);
  return value;
}

export function textList(body: Fields, key: string, max = 1000): string[] {
  const value = body[key];
  if (!Array.isArray(value) || value.length > max || !value.every((v) => typeof v === 'string')) {
    throw badRequest(`${key} must be a list of texts`);
  }
  return value as string[];
}

/** An address list; missing means empty. Addresses are not checked here (drafts keep anything). */
export function addresses(body: Fields, key: string): Address[] {
  const value = body[key];
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.length > 500) throw badRequest(`${key} must be a list of addresses`);
  return value.map((entry) => {
    const item = fields(entry);
    const email = item.email;
    const name = item.name ?? '';
    if (typeof email !== 'string' || typeof name !== 'string') throw badRequest(`${key} holds an address without email`);
    return { name, email: email.trim() };
  });
}

const SECURITY = new Set(['tls', 'starttls', 'none']);

export function serverRecord(body: Fields, key: string): ServerRecord | undefined {
  if (body[key] === undefined || body[key] === null) return undefined;
  const record = fields(body[key]);
  const host = text(record, 'host', { max: 253 }).trim();
  const port = record.port;
  const security = record.security ?? 'tls';
  const username = record.username ?? '';
  if (!/^[a-z0-9.-]+$/i.test(host)) throw badRequest(`${key}.host is not a host name`);
  if (typeof port !== 'number' || !Number.isInteger(port) || port < 1 || port > 65_535) {
    throw badRequest(`${key}.port must be a number from 1 to 65535`);
  }
  if (typeof security !== 'string' || !SECURITY.has(security)) throw badRequest(`${key}.security is not known`);
  if (typeof username !== 'string') throw badRequest(`${key}.username must be text`);
  return { host, port, security: security as ServerRecord['security'], username };
}
