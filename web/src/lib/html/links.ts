// Control characters can hide a scheme from the check or smuggle a line break
// into a header, so a link that holds one is refused outright.
// eslint-disable-next-line no-control-regex -- control characters are what it refuses
const CONTROL = /[\u0000-\u001f\u007f]/;
const SAFE_SCHEME = /^(?:https?:\/\/|mailto:)/i;

/** Whether a message may carry this link: web and mail addresses only. */
export function isSafeLink(link: string): boolean {
  return !CONTROL.test(link) && SAFE_SCHEME.test(link.trim());
}
