// Which actions the reader offers for a message, by the role of its folder.
import type { FolderRole, MessageAction, MessageSummary } from '@/api';

export type ToolbarControl =
  | 'reply'
  | 'replyAll'
  | 'forward'
  | 'divider'
  | 'archive'
  | 'notJunk'
  | 'junk'
  | 'trash'
  | 'spacer'
  | 'flag'
  | 'more';

/** The toolbar's controls in order. */
export function toolbarControls(role: FolderRole | string): ToolbarControl[] {
  const controls: ToolbarControl[] = ['reply', 'replyAll', 'forward', 'divider'];
  if (role !== 'archive' && role !== 'all') controls.push('archive');
  controls.push(role === 'junk' ? 'notJunk' : 'junk', 'trash', 'spacer', 'flag', 'more');
  return controls;
}

/** The Delete button moves to the Trash everywhere; in the Trash its tooltip says what that means there. */
export function trashTooltipKey(role: FolderRole | string): 'message.deleteForever' | 'message.trash' {
  return role === 'trash' ? 'message.deleteForever' : 'message.trash';
}

const OPEN_MESSAGE_ONLY: ReadonlySet<MessageAction> = new Set(['flag', 'unflag', 'read', 'unread']);

/**
 * The ids an action applies to: flags and read state touch the open message
 * alone, everything else its conversation as the list shows it.
 */
export function actionTargets(action: MessageAction, openId: string, rows: readonly MessageSummary[]): string[] {
  if (OPEN_MESSAGE_ONLY.has(action)) return [openId];
  const row = rows.find((item) => item.id === openId);
  const ids = row?.thread?.ids ?? [];
  return ids.length > 0 ? [...ids] : [openId];
}
