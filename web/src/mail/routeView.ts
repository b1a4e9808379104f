// The route `mail` is the source of truth for the view and the open message:
// these turn its parameters into a view selection and back.
import type { RouteLocationRaw, RouteParamValue } from 'vue-router';
import type { Selection as MailSelection } from '@/stores/mail/selection';

type Param = RouteParamValue | RouteParamValue[] | undefined | null;

function first(param: Param): string {
  const value = Array.isArray(param) ? param[0] : param;
  return typeof value === 'string' ? value : '';
}

/** The view a route's `folder` parameter names. */
export function selectionFromParam(folder: Param): MailSelection {
  const value = first(folder);
  if (value === '' || value === 'inbox') return { kind: 'unified', role: 'inbox' };
  if (value === 'flagged') return { kind: 'unified', role: 'flagged' };
  return { kind: 'folder', folderId: value };
}

/** The open message a route's `message` parameter names, or null. */
export function messageFromParam(message: Param): string | null {
  const value = first(message);
  return value === '' ? null : value;
}

/** The `folder` parameter of a view. */
export function folderParam(selection: MailSelection): string {
  return selection.kind === 'unified' ? selection.role : selection.folderId;
}

/** The route of a view, with a message open in it when one is given. */
export function mailRoute(selection: MailSelection, messageId: string | null = null): RouteLocationRaw {
  const params: Record<string, string> = { folder: folderParam(selection) };
  if (messageId !== null) params.message = messageId;
  return { name: 'mail', params };
}
