import { describe, expect, it } from 'vitest';
import { PhFile, PhFileArchive, PhFileImage, PhFilePdf } from '@phosphor-icons/vue';
import { attachmentIcon, isPreviewable, listedAttachments, previewKind } from '@/reader/attachments';
import type { Attachment } from '@/api';

const file = (filename: string, contentType: string): Attachment => ({ part: '2', filename, contentType, size: 1, inline: false, contentId: '' });

describe('attachment kinds', () => {
  it.each([
    ['photo.png', 'image/png', 'image', true, PhFileImage],
    ['photo.JPG', 'IMAGE/JPEG', 'image', true, PhFileImage],
    ['report.pdf', 'application/pdf', 'pdf', true, PhFilePdf],
    ['REPORT.PDF', 'application/octet-stream', 'pdf', true, PhFile],
    ['scan.pdf', '', 'pdf', true, PhFile],
    ['bundle.zip', 'application/zip', 'other', false, PhFileArchive],
    ['data.tar.gz', 'application/x-gzip-compressed', 'other', false, PhFileArchive],
    ['backup.7z', 'application/x-7z-compressed', 'other', false, PhFileArchive],
    ['notes.txt', 'text/plain', 'other', false, PhFile],
    ['page.html', 'text/html', 'other', false, PhFile],
  ])('%s (%s)', (name, type, kind, previewable, icon) => {
    const attachment = file(name, type);
    expect(previewKind(attachment)).toBe(kind);
    expect(isPreviewable(attachment)).toBe(previewable);
    expect(attachmentIcon(attachment)).toBe(icon);
  });

  it('lists only the parts that are not inline', () => {
    const inline = { ...file('logo.png', 'image/png'), part: '3', inline: true, contentId: 'logo' };
    expect(listedAttachments([file('a.pdf', 'application/pdf'), inline]).map((a) => a.filename)).toEqual(['a.pdf']);
  });
});
