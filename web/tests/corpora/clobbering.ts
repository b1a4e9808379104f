// Markup that shadows what a cleaner reads: a form exposes each named control
// (and each named image) as a property of its own, hiding the form's own
// attributes and methods, and named images, forms and embedded objects do the
// same to their document. Every case carries an event handler that would run
// if it survived, and a line of its own outside the attack that must show.

/** Properties a cleaner or the reader reads from an element or a document. */
export const SHADOWED_NAMES = [
  'attributes', 'removeAttributeNode', 'removeAttribute', 'getAttribute', 'getAttributeNode', 'setAttribute',
  'nodeName', 'nodeType', 'tagName', 'localName', 'namespaceURI', 'childNodes', 'firstChild', 'lastChild',
  'firstElementChild', 'nextSibling', 'parentNode', 'children', 'ownerDocument', 'querySelector', 'querySelectorAll',
  'getElementsByTagName', 'insertBefore', 'appendChild', 'removeChild', 'replaceChild', 'hasChildNodes', 'remove',
  'innerHTML', 'outerHTML', 'textContent', 'content', 'body', 'head', 'documentElement', 'createElement',
  'createTextNode', 'getElementById', 'defaultView', 'readyState', 'cookie', 'location',
] as const;

export interface ClobberingCase {
  name: string;
  html: string;
  /** Text that must show whatever the cleaner makes of the attack. */
  shown: string;
  /** Text inside the attack that must show too: a form that shadows the cleaner loses nothing it holds. */
  held: string[];
}

const RUN = 'alert(1)';
const IN_FORM = 'in form';

// Ways to put a name where a form or a document exposes it.
const PATTERNS: Record<string, (name: string) => string> = {
  'named input': (name) => `<form onsubmit="${RUN}" onmouseover="${RUN}"><input name="${name}" onfocus="${RUN}" autofocus>${IN_FORM}</form>`,
  'two named inputs': (name) => `<form onclick="${RUN}"><input name="${name}"><input name="${name}">${IN_FORM}</form>`,
  'input with an id': (name) => `<form onreset="${RUN}"><input id="${name}" onfocus="${RUN}" autofocus>${IN_FORM}</form>`,
  'named image in a form': (name) => `<form onmouseover="${RUN}"><img name="${name}" src="x" onerror="${RUN}">${IN_FORM}</form>`,
  'named button, select, textarea, fieldset, output and object': (name) =>
    `<form onsubmit="${RUN}"><button name="${name}" onclick="${RUN}">b</button><select name="${name}" onfocus="${RUN}"></select>` +
    `<textarea name="${name}" onfocus="${RUN}"></textarea><fieldset name="${name}" onclick="${RUN}"></fieldset>` +
    `<output name="${name}" onclick="${RUN}"></output><object name="${name}" onerror="${RUN}"></object>${IN_FORM}</form>`,
  'control of a form elsewhere': (name) => `<form id="target-form" onsubmit="${RUN}">${IN_FORM}</form><input form="target-form" name="${name}" onfocus="${RUN}" autofocus>`,
  'nested forms': (name) => `<form id="outer" onclick="${RUN}"><form id="inner" onclick="${RUN}"><input name="${name}" onfocus="${RUN}">${IN_FORM}</form></form>`,
  'form reopened across a closed parent': (name) =>
    `<div><form onclick="${RUN}"></div><form onclick="${RUN}"><input name="${name}" onfocus="${RUN}" autofocus>${IN_FORM}</form>`,
  'form in a table': (name) => `<table><form onclick="${RUN}"><tr><td><input name="${name}" onfocus="${RUN}">${IN_FORM}</td></tr></form></table>`,
  // Its text ends up in foreign markup parsed two ways, which goes with what it holds.
  'form through foreign content': (name) =>
    `<form onclick="${RUN}"><math><mtext></form><form onclick="${RUN}"><mglyph><svg><mtext><style><path id="</style><img onerror=${RUN} src>"><input name="${name}">in foreign markup`,
  'named document parts': (name) =>
    `<img name="${name}" src="x" onerror="${RUN}"><form name="${name}" onclick="${RUN}">${IN_FORM}</form>` +
    `<embed name="${name}" onload="${RUN}"><object id="${name}" onerror="${RUN}"></object><iframe name="${name}" onload="${RUN}"></iframe>`,
  'id and name on every HTML kind': (name) =>
    ['div', 'span', 'a', 'p', 'table', 'td', 'map', 'area', 'label', 'details', 'video', 'picture', 'template']
      .map((kind) => `<${kind} id="${name}" name="${name}" onclick="${RUN}" onmouseover="${RUN}">${kind}</${kind}>`)
      .join(''),
  'id and name in SVG': (name) =>
    `<svg onload="${RUN}"><g id="${name}" name="${name}" onclick="${RUN}"><a id="${name}" href="#x" onclick="${RUN}"><text>svg</text></a>` +
    `<image id="${name}" name="${name}" href="x" onerror="${RUN}"/><foreignObject><form onclick="${RUN}"><input name="${name}"></form></foreignObject></g></svg>`,
  'id and name in MathML': (name) =>
    `<math onclick="${RUN}"><mi id="${name}" name="${name}" onclick="${RUN}">m</mi><mtext><form onclick="${RUN}"><input name="${name}"></form></mtext></math>`,
};

/** Every pattern with every name, each case on its own. */
export function clobberingCases(): ClobberingCase[] {
  const cases: ClobberingCase[] = [];
  for (const name of SHADOWED_NAMES) {
    for (const [pattern, attack] of Object.entries(PATTERNS)) {
      const shown = `shown ${pattern} ${name}`;
      const html = attack(name);
      cases.push({ name: `${pattern}: ${name}`, html: `<p>${shown}</p>${html}`, shown, held: html.includes(IN_FORM) ? [IN_FORM] : [] });
    }
  }
  return cases;
}

/** One message per name holding every pattern, for a reader that opens each message it shows. */
export function clobberingMessages(): ClobberingCase[] {
  return SHADOWED_NAMES.map((name) => {
    const shown = `shown with ${name}`;
    const html = Object.values(PATTERNS).map((attack) => `<div>${attack(name)}</div>`).join('');
    return { name, shown, html: `<p>${shown}</p>${html}`, held: [IN_FORM] };
  });
}

/** A body made only of a form that shadows the cleaner: all it shows is inside that form. */
export const ONLY_A_CLOBBERED_FORM: ClobberingCase = {
  name: 'a body that is one clobbered form',
  html: `<form onsubmit="${RUN}" style="color: rgb(1, 2, 3)"><input onfocus="${RUN}" name="removeAttributeNode"><p>123</p></form>`,
  shown: '123',
  held: [],
};
