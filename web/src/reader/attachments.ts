import type { Component } from 'vue';
import { PhFile, PhFileArchive, PhFileImage, PhFilePdf } from '@phosphor-icons/vue';
import type { Attachment } from '@/api';

export type PreviewKind = 'image' | 'pdf' | 'other';

type AttachmentFacts = Pick<Attachment, 'contentType' | 'filename'>;

function facts(attachment: AttachmentFacts): { type: string; name: string } {
  return { type: (attachment.contentType ?? '').toLowerCase(), name: (attachment.filename ?? '').toLowerCase() };
}

/** How the preview shows the file; a PDF is known by its type or its name, since senders often give a generic type. */
export function previewKind(attachment: AttachmentFacts): PreviewKind {
  const { type, name } = facts(attachment);
  if (type.startsWith('image/')) return 'image';
  if (type === 'application/pdf' || name.endsWith('.pdf')) return 'pdf';
  return 'other';
}

export function isPreviewable(attachment: AttachmentFacts): boolean {
  return previewKind(attachment) !== 'other';
}

const ARCHIVE_TYPES = ['zip', 'compressed', 'tar', 'rar', '7z'];

export function attachmentIcon(attachment: AttachmentFacts): Component {
  const { type } = facts(attachment);
  if (type.startsWith('image/')) return PhFileImage;
  if (type === 'application/pdf') return PhFilePdf;
  if (ARCHIVE_TYPES.some((word) => type.includes(word))) return PhFileArchive;
  return PhFile;
}

/** The attachments listed under a message; inline parts belong to the body. */
export function listedAttachments(attachments: readonly Attachment[] | undefined): Attachment[] {
  return (attachments ?? []).filter((attachment) => !attachment.inline);
}
