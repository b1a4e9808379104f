const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** Text made safe to place in HTML, in content and in quoted attributes alike. */
export function escapeHtml(text: string): string {
  // One pass, so the ampersand of an entity just written is never escaped again.
  return text.replace(/[&<>"']/g, (character) => ENTITIES[character] ?? character);
}
