// Messages of one feature each (for the reader's browser tests and the tests
// of the real window), built as the public feature tests of mail
// clients are: a style sheet in the head that tries the feature, and a body of
// headings and paragraphs for it to act on. Each is a rule or an attribute of
// the sender that a browser applies to the sender's own elements only, so a
// reader that shows it as sent keeps its own boxes out of the sender's reach.

export interface Feature {
  name: string;
  html: string;
}

const page = (style: string, body: string, bodyAttributes = '') =>
  `<!DOCTYPE html><html><head><meta charset="utf-8"><title>feature</title><style>${style}</style></head>` +
  `<body${bodyAttributes}>${body}</body></html>`;

const TEXT = 'The quick brown fox jumps over the lazy dog, and the dog, in no hurry, lets it.';

export const features: readonly Feature[] = [
  {
    name: 'a div rule',
    html: page(
      'div { background: #d22; color: #fff; padding: 10px; margin: 8px 0; }',
      `<h1>HTML5 elements</h1><div>bdi: <bdi>abc</bdi></div><p>${TEXT}</p><div>ruby: <ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby></div><p>${TEXT}</p>`,
    ),
  },
  {
    name: 'a universal rule',
    html: page(
      // Below the body, so that its border does not meet the reader's spacing, which stays inside it.
      '* { font-family: Georgia, serif; } body * { border: 1px solid #a33; padding: 4px; margin: 3px; background: #fde8e8; }',
      `<h1>Universal selector</h1><p>${TEXT}</p><div><span>inside a box</span></div><p>${TEXT}</p>`,
    ),
  },
  {
    name: 'an attribute selector',
    html: page(
      '[class] { border: 2px dashed #06c; } [style] { outline: 3px solid #e80; } [title] { background: #efe; }',
      `<h1>Attribute selectors</h1><p class="lead">${TEXT}</p><p style="color: #060">${TEXT}</p><p title="t">${TEXT}</p><p>${TEXT}</p>`,
    ),
  },
  {
    name: 'white-space pre on div',
    html: page(
      'div { white-space: pre; font-family: monospace; }',
      `\n  <h1>White space</h1>\n  <div>  two   spaces\n    and a line</div>\n  <p>${TEXT}</p>\n  <p>${TEXT}</p>\n`,
    ),
  },
  {
    name: 'inset on div',
    html: page(
      'div { position: absolute; inset: 60px auto auto 30px; width: 200px; height: 80px; overflow: hidden; background: #cde; }',
      `<h1>Inset</h1><p>${TEXT}</p><p>${TEXT}</p><div>${TEXT} ${TEXT}</div><p>${TEXT}</p><p>${TEXT}</p><p>${TEXT}</p>`,
    ),
  },
  {
    name: 'a height on div',
    html: page(
      'div { height: 20px; }',
      `<div><h1>Height</h1></div><p>${TEXT}</p><h2>After the box</h2><p>${TEXT}</p><div>${TEXT}</div><p>${TEXT}</p>`,
    ),
  },
  {
    name: 'a class and a dir on the body',
    html: page(
      '.body { font-size: 22px; color: #125; } body[dir="rtl"] h1 { color: #a50; } body.body p { margin: 4px 0; }',
      `<h1>Body attributes</h1><p>${TEXT}</p><p>${TEXT}</p>`,
      ' class="body" dir="rtl"',
    ),
  },
  {
    name: 'a relative link',
    html: page(
      'a:link { color: #c06; text-decoration: underline dotted; } a[href] { font-weight: bold; }',
      `<h1>Relative link</h1><p>Visit <a href="www.example.com">www.example.com</a> or <a href="/help">the help pages</a>.</p><p>${TEXT}</p>`,
    ),
  },
];
