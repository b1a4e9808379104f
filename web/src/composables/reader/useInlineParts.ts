// The inline parts (`cid:` images) of the shown message, as object URLs that
// belong to this message alone and are revoked when it goes. Only images get
// one, and with the image type the part declares, never the type the bytes
// arrived with: an object URL of the sender's HTML would be a page of the
// application's own origin.
import { onBeforeUnmount, shallowRef, watch, type ShallowRef } from 'vue';
import { mailApi, type Attachment, type Message } from '@/api';
import { INLINE_IMAGE_TYPE } from '@/lib/html';
import { hasHtml } from '@/reader/messageDocument';

/** The image type an inline part may be shown as, or null when it is no image to show. */
export function inlineImageType(part: Attachment): string | null {
  const type = (part.contentType ?? '').split(';')[0]!.trim().toLowerCase();
  return INLINE_IMAGE_TYPE.test(type) ? type : null;
}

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
    const inline = (shown.attachments ?? []).filter(
      (part) => part.inline && part.contentId !== '' && inlineImageType(part) !== null,
    );
    if (inline.length === 0 || !hasHtml(shown.body?.html)) return;
    const answers = await Promise.allSettled(inline.map((part) => mailApi.part(shown.id, part.part)));
    // Late answers make no object URL at all, so nothing of them can leak.
    if (current !== batch) return;
    const resolved = new Map<string, string>();
    answers.forEach((answer, index) => {
      const part = inline[index];
      if (answer.status !== 'fulfilled' || part === undefined) return;
      const url = URL.createObjectURL(new Blob([answer.value], { type: inlineImageType(part) ?? '' }));
      made.push(url);
      // A content id may be written in its header form, between angle brackets.
      resolved.set(part.contentId.replace(/^<(.*)>$/, '$1'), url);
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
