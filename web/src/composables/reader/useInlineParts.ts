// The inline parts (`cid:` images) of the shown message, as object URLs that
// belong to this message alone and are revoked when it goes.
import { onBeforeUnmount, shallowRef, watch, type ShallowRef } from 'vue';
import { mailApi, type Message } from '@/api';
import { hasHtml } from './messageDocument';

export function useInlineParts(message: () => Message): ShallowRef<ReadonlyMap<string, string>> {
  const parts = shallowRef<ReadonlyMap<string, string>>(new Map());
  const made: string[] = [];
  // Counts batches, so the downloads of a message no longer shown are dropped.
  let batch = 0;

  function revokeAll(): void {
    for (const url of made.splice(0)) URL.revokeObjectURL(url);
  }

  async function fetchParts(shown: Message): Promise<void> {
    const current = ++batch;
    revokeAll();
    parts.value = new Map();
    const inline = (shown.attachments ?? []).filter((part) => part.inline && part.contentId !== '');
    if (inline.length === 0 || !hasHtml(shown.body?.html)) return;
    const answers = await Promise.allSettled(inline.map((part) => mailApi.part(shown.id, part.part)));
    // Late answers make no object URL at all, so nothing of them can leak.
    if (current !== batch) return;
    const resolved = new Map<string, string>();
    answers.forEach((answer, index) => {
      const part = inline[index];
      if (answer.status !== 'fulfilled' || part === undefined) return;
      const url = URL.createObjectURL(answer.value);
      made.push(url);
      resolved.set(part.contentId, url);
    });
    parts.value = resolved;
  }

  watch(
    () => message().id,
    () => void fetchParts(message()),
    { immediate: true },
  );

  onBeforeUnmount(() => {
    batch += 1;
    revokeAll();
  });

  return parts;
}
