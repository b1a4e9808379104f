// Opening an attachment from the reader: images and PDF files open in the
// preview dialog, anything else is downloaded and saved.
import { ref, type Ref } from 'vue';
import { mailApi, type Attachment } from '@/api';
import { saveFile } from '@/desktop';
import { errorText } from '@/lib/errors';
import { useUiStore } from '@/stores/ui';
import { isPreviewable } from '@/reader/attachments';

export interface AttachmentOpener {
  /** The key (message id and part id) of the attachment being downloaded. */
  downloading: Ref<string | null>;
  isDownloading: (messageId: string, attachment: Attachment) => boolean;
  open: (messageId: string, attachment: Attachment) => Promise<void>;
}

function keyOf(messageId: string, attachment: Attachment): string {
  return `${messageId}:${attachment.part}`;
}

export function useAttachmentOpener(): AttachmentOpener {
  const ui = useUiStore();
  const downloading = ref<string | null>(null);

  async function open(messageId: string, attachment: Attachment): Promise<void> {
    if (isPreviewable(attachment)) {
      ui.preview = { messageId, attachment };
      return;
    }
    const key = keyOf(messageId, attachment);
    downloading.value = key;
    try {
      const bytes = await mailApi.part(messageId, attachment.part);
      await saveFile(bytes, attachment.filename);
    } catch (error) {
      ui.toast(errorText(error), 'error');
    } finally {
      if (downloading.value === key) downloading.value = null;
    }
  }

  return {
    downloading,
    isDownloading: (messageId, attachment) => downloading.value === keyOf(messageId, attachment),
    open,
  };
}
