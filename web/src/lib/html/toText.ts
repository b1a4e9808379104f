// Elements that end the line before them and start a new one after them.
const BLOCKS = new Set([
  'P', 'DIV', 'LI', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'PRE', 'TR', 'TABLE', 'UL', 'OL', 'BLOCKQUOTE',
]);

const TEXT_NODE = 3;
const ELEMENT_NODE = 1;

// JavaScript's \s already holds the non-breaking space.
const collapse = (text: string): string => text.replace(/\s+/g, ' ');

function listMarker(item: Element): string {
  const list = item.parentElement;
  if (list === null || list.tagName.toUpperCase() !== 'OL') return '• ';
  return `${Array.prototype.indexOf.call(list.children, item) + 1}. `;
}

/** The plain-text part of a letter: one line per block, quotes marked with "> ". */
export function htmlToText(html: string): string {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const lines: string[] = [];
  let line = '';
  let depth = 0;
  const flush = () => {
    lines.push(depth > 0 ? '> '.repeat(depth) + line : line);
    line = '';
  };

  // Entries are nodes to visit or, for blocks, the element whose end is reached.
  // An explicit stack keeps deep nesting off the call stack.
  const stack: { node: Node; closing: boolean }[] = [];
  const pushChildren = (node: Node) => {
    for (let child = node.lastChild; child !== null; child = child.previousSibling) stack.push({ node: child, closing: false });
  };
  pushChildren(body);

  while (stack.length > 0) {
    const { node, closing } = stack.pop() as { node: Node; closing: boolean };
    if (node.nodeType === TEXT_NODE) {
      line += collapse(node.nodeValue ?? '');
      continue;
    }
    if (node.nodeType !== ELEMENT_NODE) continue;
    const element = node as Element;
    const tag = element.tagName.toUpperCase();
    if (closing) {
      flush();
      if (tag === 'BLOCKQUOTE') depth -= 1;
      continue;
    }
    if (tag === 'STYLE' || tag === 'SCRIPT') continue;
    if (tag === 'BR') {
      flush();
      continue;
    }
    if (tag === 'A') {
      const text = collapse(element.textContent ?? '');
      const href = element.getAttribute('href') ?? '';
      line += href !== '' && href !== text && !text.includes(href) ? `${text} (${href})` : text;
      continue;
    }
    if (tag === 'IMG') {
      const alt = element.getAttribute('alt') ?? '';
      if (alt !== '') line += `[${alt}]`;
      continue;
    }
    if (BLOCKS.has(tag)) {
      if (line.trim() !== '') flush();
      if (tag === 'BLOCKQUOTE') depth += 1;
      if (tag === 'LI') line += listMarker(element);
      stack.push({ node: element, closing: true });
    }
    pushChildren(element);
  }
  if (line.trim() !== '') flush();
  return lines
    .map((text) => text.replace(/[ \t]+$/, ''))
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
