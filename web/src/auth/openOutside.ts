// The sign-in pages and the add-mailbox form open addresses outside the
// program (terms, privacy, a provider's sign-in page) through the frame.
export { openExternal } from '@/desktop/openExternal';
