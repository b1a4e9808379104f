// Turning a /compose link's query into the composer's starting point.
import type { LocationQuery } from 'vue-router';
import type { Address } from '@/api';
import type { ComposeRequest } from '@/stores/ui';

export const MAX_LINK_RECIPIENTS = 100;
const PLAIN_ADDRESS = /^[^\s<>@]+@[^\s<>@]+\.[^\s<>@]+$/;

function queryText(query: LocationQuery, name: string): string {
  const value = query[name];
  const first = Array.isArray(value) ? value[0] : value;
  return typeof first === 'string' ? first : '';
}

/** The plain addresses of a recipients field; anything else in it is dropped. */
export function recipientsFromLink(value: string): Address[] {
  const kept: Address[] = [];
  for (const part of value.split(/[,;]/)) {
    const email = part.trim();
    if (!PLAIN_ADDRESS.test(email)) continue;
    kept.push({ email, name: '' });
    if (kept.length === MAX_LINK_RECIPIENTS) break;
  }
  return kept;
}

export function composeRequestFromLink(query: LocationQuery): ComposeRequest {
  return {
    to: recipientsFromLink(queryText(query, 'to')),
    cc: recipientsFromLink(queryText(query, 'cc')),
    bcc: recipientsFromLink(queryText(query, 'bcc')),
    // A subject is one line, whatever the link carried.
    subject: queryText(query, 'subject').replace(/[\r\n]/g, ' '),
    text: queryText(query, 'body'),
  };
}
