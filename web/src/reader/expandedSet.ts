import type { Message } from '@/api';

/** Which messages of a conversation open expanded: the unread ones, the selected one and the last. */
export function initialExpanded(messages: readonly Pick<Message, 'id' | 'seen'>[], selectedId: string | null): Set<string> {
  const expanded = new Set<string>();
  for (const message of messages) if (!message.seen) expanded.add(message.id);
  if (selectedId !== null && messages.some((message) => message.id === selectedId)) expanded.add(selectedId);
  const last = messages.at(-1);
  if (last !== undefined) expanded.add(last.id);
  return expanded;
}

/** Collapse all keeps the last message open, so the conversation never shows as headers only. */
export function collapsedToLast(messages: readonly Pick<Message, 'id'>[]): Set<string> {
  const last = messages.at(-1);
  return new Set(last === undefined ? [] : [last.id]);
}
