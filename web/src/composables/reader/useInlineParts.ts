// The inline pictures (`cid:` parts) of the shown message as object URLs that
// belong to this message alone and are revoked when it goes. The bytes are the
// store's, kept with the body: a message shown again has its pictures at once,
// and its document is built with them. A picture still on its way when the
// message is shown is announced when it comes, for the shown document to take.
import { onBeforeUnmount, shallowRef, watch, type ShallowRef } from 'vue';
import type { Message } from '@/api';
import { useMailStore } from '@/stores/mail';
import { inlinePictures, contentIdOf } from '@/stores/mail/parts';

export interface InlineParts {
  /** Content id → object URL of the pictures at hand when the message was shown; changes only with the message. */
  shown: ShallowRef<ReadonlyMap<string, string>>;
  /** Every picture of the shown message with an object URL so far, those that came later included (not reactive). */
  urls(): ReadonlyMap<string, string>;
  /** Content ids of the shown message's pictures still on their way (not reactive). */
  pending(): ReadonlySet<string>;
  /** Content ids of all the shown message's pictures, at hand or not (not reactive). */
  pictures(): ReadonlySet<string>;
  /** Calls `listener` with each picture of the shown message that comes after it was shown. */
  onArrival(listener: (contentId: string, url: string) => void): void;
}

export function useInlineParts(message: () => Message): InlineParts {
  const mail = useMailStore();
  const shown = shallowRef<ReadonlyMap<string, string>>(new Map());
  const urls = new Map<string, string>();
  let waiting = new Set<string>();
  let all = new Set<string>();
  const listeners: Array<(contentId: string, url: string) => void> = [];
  // Counts the messages shown, so the pictures of one no longer shown are dropped.
  let showing = 0;

  function revokeAll(): void {
    for (const url of urls.values()) URL.revokeObjectURL(url);
    urls.clear();
  }

  function show(next: Message): void {
    const current = ++showing;
    revokeAll();
    const pictures = inlinePictures(next);
    all = new Set(pictures.map(contentIdOf));
    const held = pictures.length === 0 ? null : mail.heldParts(next);
    for (const part of pictures) {
      const blob = held?.parts.get(contentIdOf(part));
      if (blob !== undefined) urls.set(contentIdOf(part), URL.createObjectURL(blob));
    }
    waiting = new Set(held?.pending ?? []);
    shown.value = new Map(urls);
    // Late answers make no object URL at all, so nothing of them can leak.
    void held?.arrival?.then((came) => {
      if (current !== showing) return;
      for (const [contentId, blob] of came) {
        waiting.delete(contentId);
        if (urls.has(contentId)) continue;
        const url = URL.createObjectURL(blob);
        urls.set(contentId, url);
        for (const listener of listeners) listener(contentId, url);
      }
      waiting.clear();
    });
  }

  watch(
    () => message().id,
    () => show(message()),
    { immediate: true },
  );

  onBeforeUnmount(() => {
    showing += 1;
    revokeAll();
  });

  return {
    shown,
    urls: () => urls,
    pending: () => waiting,
    pictures: () => all,
    onArrival: (listener) => {
      listeners.push(listener);
    },
  };
}
