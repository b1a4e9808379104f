// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { cleanReceivedHtml, imageAddress, styleImages } from '@/lib/html';
import { createLinkBook } from '@/reader/messageLinks';

const PARTS = new Map([
  ['a', 'blob:app://localhost/part-a'],
  ['logo@x.test', 'blob:app://localhost/logo'],
]);

function clean(html: string, parts: ReadonlyMap<string, string> = PARTS) {
  const book = createLinkBook();
  const cleaned = cleanReceivedHtml(html, { inlineParts: parts, linkFor: book.linkFor, isOwnLink: book.isOwnLink }).content;
  // The frame parses the cleaned text inside the document's card.
  const doc = new DOMParser().parseFromString(`<!doctype html><body><div class="card">${cleaned}</div>`, 'text/html');
  return { cleaned, doc, book };
}

/** Every element of a parsed tree, template contents (declarative shadow roots) included. */
function allElements(root: ParentNode): Element[] {
  const found: Element[] = [];
  for (const element of Array.from(root.querySelectorAll('*'))) {
    found.push(element);
    if (element.localName === 'template') found.push(...allElements((element as HTMLTemplateElement).content));
  }
  return found;
}

const TRACKER = 'http://tracker.example/';

describe('cleanReceivedHtml on a parsed document', () => {
  it.each([
    ['a link element', `<link rel="preconnect" href="${TRACKER}">`],
    ['upper-case tags', `<LINK REL="DNS-PREFETCH" HREF="${TRACKER}"><META HTTP-EQUIV="refresh" CONTENT="0;url=${TRACKER}">`],
    ['attributes parted by slashes', `<link/rel=preconnect/href=${TRACKER}>`],
    ['a nested frame document, entity-encoded', `<iframe srcdoc="&lt;link rel=preconnect href=${TRACKER}&gt;"></iframe>`],
    [
      'two levels of nested frames',
      `<iframe srcdoc="<iframe srcdoc='&amp;lt;link rel=dns-prefetch href=${TRACKER}&amp;gt;'></iframe>"></iframe>`,
    ],
    ['a framed remote page', `<iframe src="${TRACKER}"></iframe><iframe src="//tracker.example/"></iframe><frame src="${TRACKER}">`],
    ['SVG and MathML namespaces', `<svg><link href="${TRACKER}"/><meta/></svg><math><link href="${TRACKER}"></math>`],
    ['a declarative shadow root', `<div><template shadowrootmode="open"><link rel="prefetch" href="${TRACKER}"></template></div>`],
    ['no script when parsed as markup', `<noscript><link rel="preload" href="${TRACKER}"></noscript>`],
    ['plug-ins and base', `<object data="${TRACKER}"></object><embed src="${TRACKER}"><base href="${TRACKER}">`],
    ['a head that names the tracker', `<html><head><link rel="prefetch" href="${TRACKER}"><base href="${TRACKER}"></head><body>x</body></html>`],
  ])('%s names the tracker nowhere', (_, html) => {
    const { cleaned, doc } = clean(html);
    expect(cleaned).not.toMatch(/tracker\.example/i);
    const names = allElements(doc.body).map((element) => element.localName);
    for (const dropped of ['link', 'meta', 'iframe', 'frame', 'object', 'embed', 'base', 'script']) expect(names).not.toContain(dropped);
  });

  it.each([
    ['a refresh', '<meta http-equiv="refresh" content="0;url=https://evil.test/">text'],
    ['upper case and a slash for a space', '<META/http-equiv=refresh content=0;url=//evil.test>x'],
    ['a tag split around another', '<me<meta>ta http-equiv=refresh content=0>x'],
    ['a link split around a meta', '<li<meta>nk rel=preconnect href=//evil.test>x'],
    ['a tag without its end', 'x<link rel=dns-prefetch href=//evil.test'],
    ['several at once', '<meta charset=x><<meta>meta http-equiv=refresh content=0><link\trel=prefetch href=x><LINK\nhref=y>'],
  ])('%s leaves no meta or link element for the frame to find', (_, html) => {
    const { doc } = clean(html);
    expect(allElements(doc.body).filter((element) => ['meta', 'link'].includes(element.localName))).toEqual([]);
  });

  it('keeps the look: text, tables, style sheets of the head and attributes', () => {
    const { doc } = clean(
      '<html><head><style>p { color: red }</style></head><body>' +
        '<table width="600" bgcolor="#eee" style="border: 1px solid"><tr><td class="c">cell</td></tr></table><p>para</p></body></html>',
    );
    const card = doc.querySelector('.card')!;
    expect(card.querySelector('style')?.textContent).toBe('p { color: red }');
    const table = card.querySelector('table')!;
    expect([table.getAttribute('width'), table.getAttribute('bgcolor'), table.getAttribute('style')]).toEqual(['600', '#eee', 'border: 1px solid']);
    expect(card.querySelector('td.c')?.textContent).toBe('cell');
    expect(card.querySelector('p')?.textContent).toBe('para');
  });

  it('keeps how a marquee moves', () => {
    const { doc } = clean('<marquee behavior="alternate" direction="up" scrollamount="3" scrolldelay="90" truespeed loop="2">news</marquee>');
    const marquee = doc.querySelector('.card marquee')!;
    const motion = ['behavior', 'direction', 'scrollamount', 'scrolldelay', 'truespeed', 'loop'].map((name) => marquee.getAttribute(name));
    expect(motion).toEqual(['alternate', 'up', '3', '90', '', '2']);
    expect(marquee.textContent).toBe('news');
  });

  it('keeps received link addresses out of every href, in each namespace and shadow root', () => {
    const { cleaned, doc, book } = clean(
      `<a id="plain" href="${TRACKER}a" target="_self" ping="${TRACKER}ping">a</a>` +
        `<map name="m"><area id="area" href="${TRACKER}area"></map>` +
        `<svg><a id="svg" xlink:href="${TRACKER}svg"><text>s</text></a></svg>` +
        `<div><template shadowrootmode="closed"><a id="shadow" href="${TRACKER}shadow">s</a></template></div>` +
        `<a id="script" href="javascript:alert(1)">js</a><a id="mail" href="MAILTO:anna@example.com">m</a>`,
    );
    expect(cleaned).not.toMatch(/tracker\.example/i);
    const links = allElements(doc.body).filter((element) => element.localName === 'a' || element.localName === 'area');
    const routed = Object.fromEntries(links.map((link) => [link.id, book.addressOf(link.getAttribute('href') ?? '')]));
    expect(routed).toEqual({
      plain: `${TRACKER}a`,
      area: `${TRACKER}area`,
      svg: `${TRACKER}svg`,
      shadow: `${TRACKER}shadow`,
      script: null,
      mail: 'MAILTO:anna@example.com',
    });
    expect(links.map((link) => [link.getAttribute('target'), link.getAttribute('ping')])).toEqual(links.map(() => [null, null]));
    // A closed root would hide its links from the page's routing.
    expect(doc.querySelector('template')?.getAttribute('shadowrootmode')).toBe('open');
  });

  it('does not take a received inert-looking address for one of its own', () => {
    const { doc, book } = clean(`<a href="about:blank#quorvelle-link-${'0'.repeat(32)}">x</a>`);
    expect(book.addressOf(doc.querySelector('a')?.getAttribute('href') ?? '')).toBeNull();
  });

  it('drops what reaches out outside image positions and keeps images', () => {
    const { doc } = clean(
      `<video src="${TRACKER}v" poster="//img.example/p.png"></video><audio src="${TRACKER}a"></audio>` +
        `<svg><use href="${TRACKER}u#x"/><use id="local" href="#x"/><image href="//img.example/i.png"/>` +
        `<a><animate attributeName="href" to="${TRACKER}"/></a><set attributeName="xlink:href" to="${TRACKER}"/></svg>` +
        `<img src="https://img.example/x.png" onerror="x()" attributionsrc="${TRACKER}">`,
    );
    const html = doc.body.innerHTML;
    expect(html).not.toMatch(/tracker\.example/i);
    expect(doc.querySelector('video')?.getAttribute('poster')).toBe('https://img.example/p.png');
    expect(doc.querySelector('#local')?.getAttribute('href')).toBe('#x');
    expect(doc.querySelector('image')?.getAttribute('href')).toBe('https://img.example/i.png');
    expect(doc.querySelector('img')?.getAttribute('src')).toBe('https://img.example/x.png');
    expect(doc.querySelector('img')?.hasAttribute('onerror')).toBe(false);
  });

  it('strips markers that only the document itself may carry', () => {
    const { doc } = clean('<div data-quorvelle-document="9" data-keep="1">x</div>');
    const div = doc.querySelector('.card div')!;
    expect([div.hasAttribute('data-quorvelle-document'), div.getAttribute('data-keep')]).toEqual([false, '1']);
  });
});

describe('cid: references', () => {
  it('resolve to exactly the part named, only in image positions', () => {
    const { doc } = clean(
      '<img id="a" src="cid:a"><img id="ab" src="cid:ab"><img id="upper" src="CID:logo@x.test">' +
        '<img id="encoded" src="cid:logo%40x.test"><a id="link" href="cid:a">x</a><area id="area" href="cid:a">' +
        '<table id="table" background="cid:a"><tr><td>t</td></tr></table>' +
        '<div id="styled" style="background: url(\'cid:a\')">s</div><p id="text">see cid:a</p>',
    );
    const src = (id: string) => doc.getElementById(id)?.getAttribute('src') ?? null;
    expect([src('a'), src('ab'), src('upper'), src('encoded')]).toEqual([
      'blob:app://localhost/part-a',
      null,
      'blob:app://localhost/logo',
      'blob:app://localhost/logo',
    ]);
    expect(doc.getElementById('link')?.getAttribute('href')).toBeNull();
    expect(doc.getElementById('area')?.getAttribute('href')).toBeNull();
    expect(doc.getElementById('table')?.getAttribute('background')).toBe('blob:app://localhost/part-a');
    expect(doc.getElementById('styled')?.getAttribute('style')).toBe("background: url('blob:app://localhost/part-a')");
    expect(doc.getElementById('text')?.textContent).toBe('see cid:a');
  });

  it('ask for nothing while the part is on its way', () => {
    const { doc } = clean('<img src="cid:a" alt="logo"><img srcset="cid:a 2x"><div style="background:url(cid:a)">x</div>', new Map());
    expect(doc.querySelector('img')?.hasAttribute('src')).toBe(false);
    expect(doc.querySelector('img')?.getAttribute('alt')).toBe('logo');
    expect(doc.body.innerHTML).not.toContain('cid:');
  });
});

describe('image addresses', () => {
  it.each([
    ['//img.example/x.png', 'https://img.example/x.png'],
    ['  //img.example/x.png', 'https://img.example/x.png'],
    ['\\\\img.example/x.png', 'https://img.example/x.png'],
    ['https://img.example/x.png', 'https://img.example/x.png'],
    ['data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['cid:a', 'blob:app://localhost/part-a'],
    ['cid:missing', null],
  ])('%j becomes %j', (value, expected) => {
    expect(imageAddress(value, PARTS)).toBe(expected);
  });

  it('in style sheets', () => {
    expect(styleImages('a { background: url( "//img.example/b.png" ) } b { background: url(cid:a) } c { background: url(cid:z) }', PARTS)).toBe(
      'a { background: url("https://img.example/b.png") } b { background: url(blob:app://localhost/part-a) } c { background: none }',
    );
  });
});

describe('the shape an image is given', () => {
  it.each([
    ['a rule made of one pixel', '<img src="cid:a" width="600" height="1">', 'aspect-ratio: 600 / 1;'],
    ['a spacer', '<img src="cid:a" width="1" height="30" style="display:block">', 'aspect-ratio: 1 / 30; display:block'],
    ['pixels written with their unit', '<img src="cid:a" width="140px" height=" 40 ">', 'aspect-ratio: 140 / 40;'],
    ['a fractional size', '<img src="cid:a" width="12.5" height="5">', 'aspect-ratio: 12.5 / 5;'],
    ['the sender\'s own ratio', '<img src="cid:a" width="600" height="1" style="aspect-ratio: 2">', 'aspect-ratio: 2'],
    ['a width in per cent', '<img src="cid:a" width="100%" height="5">', null],
    ['no height', '<img src="cid:a" width="600">', null],
    ['a zero height', '<img src="cid:a" width="600" height="0">', null],
    ['a size that is no number', '<img src="cid:a" width="wide" height="1">', null],
  ])('%s', (_, html, style) => {
    const { doc } = clean(html);
    expect(doc.querySelector('img')!.getAttribute('style')).toBe(style);
  });

  it('is given in the round the body settles in, once, and only to HTML images', () => {
    const { cleaned, doc } = clean('<p><img src="cid:a" width="600" height="1"></p><svg><image href="cid:a" width="600" height="1"/></svg>');
    expect(cleaned.match(/aspect-ratio/g)).toHaveLength(1);
    expect(doc.querySelector('image')!.hasAttribute('style')).toBe(false);
  });
});

describe('the look of the received body', () => {
  const look = (html: string, remoteImages = false) => {
    const book = createLinkBook();
    return cleanReceivedHtml(html, { inlineParts: PARTS, linkFor: book.linkFor, isOwnLink: book.isOwnLink, remoteImages });
  };

  it('carries colours, a background and the body style to the body, its own style last', () => {
    const { bodyStyle, content } = look(
      '<body bgcolor="f4f4f4" text="#333" link="navy" vlink="purple" alink="#f00" background="cid:a" ' +
        'style="margin: 0; color: #111; height: 100% !important"><p>x</p></body>',
    );
    expect(bodyStyle).toBe(
      'background-color: #f4f4f4; color: #333333; --link: navy; background-image: url("blob:app://localhost/part-a"); margin: 0px; color: rgb(17, 17, 17); height: 100% !important;',
    );
    expect(content).toMatch(/^<style>a:visited \{ color: purple; \} a:active \{ color: #ff0000; \}<\/style><p>x<\/p>$/);
  });

  it.each([
    ['blocked', false, ''],
    ['allowed', true, 'background-image: url("https://img.example/bg.png");'],
  ])('takes a remote background picture only when remote images are %s', (_, allowed, expected) => {
    expect(look('<body background="//img.example/bg.png"><p>x</p></body>', allowed).bodyStyle).toBe(expected);
  });

  it('cannot break out of the style it is written into', () => {
    const { bodyStyle } = look('<body bgcolor="red;x:url(javascript:1)" style="color: red; } a { color: blue"><p>x</p></body>');
    const doc = new DOMParser().parseFromString(`<div style="${bodyStyle.replaceAll('"', '&quot;')}"></div>`, 'text/html');
    expect(doc.querySelector('div')?.getAttribute('style')).toBe(bodyStyle);
    expect(bodyStyle).not.toContain('javascript');
  });
});

describe('the received body\'s own attributes', () => {
  const attributes = (html: string) => {
    const book = createLinkBook();
    return cleanReceivedHtml(html, { inlineParts: PARTS, linkFor: book.linkFor, isOwnLink: book.isOwnLink }).bodyAttributes;
  };

  it.each([
    ['class, id, dir and lang', '<body class="body wide" id="top" dir="rtl" lang="he"><p>x</p></body>', { class: 'body wide', id: 'top', dir: 'rtl', lang: 'he' }],
    ['none', '<body bgcolor="#eee"><p>x</p></body>', {}],
    ['no body written at all', '<p>x</p>', {}],
    ['empty values, as written', '<body class="" dir=""><p>x</p></body>', { class: '', dir: '' }],
    ['upper-case names', '<BODY CLASS="Body" LANG="en-GB"><p>x</p></BODY>', { class: 'Body', lang: 'en-GB' }],
    // An id the document or a form already answers to would shadow it (clobbering): it goes, as on any element.
    ['an id that shadows the document\'s cookie', '<body id="cookie" class="c"><p>x</p></body>', { class: 'c' }],
    ['an id that shadows the document\'s body', '<body id="body"><p>x</p></body>', {}],
    ['an id that shadows a form\'s property', '<body id="action" dir="ltr"><p>x</p></body>', { dir: 'ltr' }],
    ['what no selector names', '<body onload="x()" title="t" data-x="1" style="color: red" class="k"><p>x</p></body>', { class: 'k' }],
  ])('%s', (_, html, expected) => {
    expect(attributes(html)).toEqual(expected);
  });

  it('are the values as written, markup and quotes included, for the document to escape', () => {
    expect(attributes('<body class="a&quot;b <i>" lang=\'x"y\'><p>x</p></body>')).toEqual({ class: 'a"b <i>', lang: 'x"y' });
  });

  it('cleans an id the way the same id is cleaned on an element of the content', () => {
    for (const id of ['cookie', 'body', 'forms', 'location', 'main', 'x1', 'submit']) {
      const { doc } = clean(`<div id="${id}">x</div>`);
      const kept = doc.querySelector('.card div')?.getAttribute('id') ?? undefined;
      expect(attributes(`<body id="${id}"><p>x</p></body>`).id, id).toBe(kept);
    }
  });
});

describe('the reader\'s own card', () => {
  it('is never written by a sender: an element of its name gives way to its content', () => {
    const { cleaned } = clean('<quorvelle-card style="background: red"><p>inside</p></quorvelle-card><p>after</p>');
    expect(cleaned).toBe('<p>inside</p><p>after</p>');
  });
});

describe('relative links', () => {
  it.each([
    ['a host without a scheme', 'www.example.com'],
    ['a path', '/unsubscribe?id=1'],
    ['a fragment', '#top'],
    ['an empty address', ''],
  ])('keep an inert address that opens nothing: %s', (_, address) => {
    const { doc, book } = clean(`<a href="${address}" style="color: green">link</a>`);
    const href = doc.querySelector('a')?.getAttribute('href') ?? null;
    expect(href).toMatch(/^about:blank#quorvelle-link-[0-9a-f]{32}$/);
    expect(book.isOwnLink(href!)).toBe(true);
    expect(book.addressOf(href!)).toBeNull();
    expect(doc.body.innerHTML).not.toContain(address === '' ? 'href=""' : address);
  });

  it.each([
    ['a script address', 'javascript:alert(1)'],
    ['a script address split by a tab', 'java\tscript:alert(1)'],
    ['a script address after blanks', ' \u0001javascript:alert(1)'],
    ['a data address', 'data:text/html,x'],
    ['a cid address', 'cid:a'],
  ])('a scheme the reader does not open still leaves no address: %s', (_, address) => {
    const { doc } = clean(`<a href="${address.replaceAll('"', '&quot;')}">link</a>`);
    expect(doc.querySelector('a')?.hasAttribute('href')).toBe(false);
  });
});

describe('style sheets of mail', () => {
  it('keep their rules when wrapped in comment marks and when a string holds markup', () => {
    const { doc } = clean(
      '<html><head><style type="text/css"><!-- @media (max-width: 600px) { .col { width: 100% !important } } ' +
        'p::before { content: "<b>" } --></style></head><body><p class="col">x</p></body></html>',
    );
    const style = doc.querySelector('.card style');
    expect(style?.textContent).toContain('@media (max-width: 600px) { .col { width: 100% !important } }');
    expect(style?.textContent).toContain('content: "\\3c b>"');
    expect(style?.textContent).not.toMatch(/<!--|-->/);
  });

  it('drop the comments of other mail programs and keep what they wrap', () => {
    const { cleaned } = clean('<!--[if mso]><table><tr><td><![endif]--><p>for everyone</p><!--[if mso]></td></tr></table><![endif]-->');
    expect(cleaned).toBe('<p>for everyone</p>');
  });
});

describe('what cleaning leaves', () => {
  it.each([
    ['text', '<p>hello</p>', true],
    ['only an image', '<img src="cid:a">', true],
    ['a form control', '<textarea>t</textarea>', true],
    ['an empty coloured box', '<div style="background: red"></div>', false],
    ['text MathML does not show', '<math>blah</math>', false],
    ['text MathML shows', '<math><mi>x</mi></math>', true],
    ['only script', '<script>x()</script>', false],
    ['only a style sheet', '<style>p { color: red }</style>', false],
  ])('%s shows something: %s', (_, html, shows) => {
    const book = createLinkBook();
    expect(cleanReceivedHtml(html, { inlineParts: PARTS, linkFor: book.linkFor, isOwnLink: book.isOwnLink }).showsSomething).toBe(shows);
  });
});

describe('elements the parser does not know', () => {
  it('stay with their style, as inert boxes; unknown foreign elements and custom elements go', () => {
    const { doc } = clean(
      '<p>a<o:p></o:p></p><unsubscribe style="color: #888">unsubscribe</unsubscribe>' +
        '<x-widget onclick="x()">w</x-widget><svg><madeup/></svg>',
    );
    expect(doc.querySelector('unsubscribe')?.getAttribute('style')).toBe('color: #888');
    expect(doc.getElementsByTagName('o:p')).toHaveLength(1);
    expect(doc.querySelector('x-widget')).toBeNull();
    expect(doc.body.textContent).toContain('w');
    expect(doc.querySelector('madeup')).toBeNull();
  });
});

describe('pictures still on their way', () => {
  const pending = new Set(['late@x.test']);
  const marked = (html: string) => {
    const book = createLinkBook();
    const cleaned = cleanReceivedHtml(html, { inlineParts: PARTS, linkFor: book.linkFor, isOwnLink: book.isOwnLink, pendingParts: pending }).content;
    return new DOMParser().parseFromString(`<!doctype html><body><div class="card">${cleaned}</div>`, 'text/html');
  };

  it('leave a mark where their picture goes, and ask for nothing meanwhile', () => {
    const doc = marked(
      '<img id="img" src="cid:late@x.test"><table id="table" background="CID:late%40x.test"><tr><td>t</td></tr></table>' +
        '<svg><image id="svg" xlink:href="cid:late@x.test"/></svg><img id="other" src="cid:unknown@x.test">' +
        '<img id="set" srcset="cid:late@x.test 2x"><div id="styled" style="background: url(cid:late@x.test)">s</div>' +
        '<style>p { background: url("cid:late@x.test") }</style>',
    );
    const attributes = (id: string) => Object.fromEntries(Array.from(doc.getElementById(id)!.attributes, (attribute) => [attribute.name, attribute.value]));
    expect(attributes('img')).toEqual({ id: 'img', 'data-quorvelle-src': 'late@x.test' });
    expect(attributes('table')).toEqual({ id: 'table', 'data-quorvelle-background': 'late@x.test' });
    expect(attributes('svg')).toEqual({ id: 'svg', 'data-quorvelle-href': 'late@x.test' });
    expect(attributes('other')).toEqual({ id: 'other' });
    expect(attributes('set')['data-quorvelle-later']).toBe('late@x.test');
    expect(attributes('styled')['data-quorvelle-later']).toBe('late@x.test');
    expect(doc.querySelector('style')?.getAttribute('data-quorvelle-later')).toBe('late@x.test');
    expect(doc.body.innerHTML).not.toContain('cid:');
  });

  it('are marked only by the cleaner: a sender\'s own marks go', () => {
    const doc = marked('<img id="a" data-quorvelle-src="late@x.test"><img id="b" data-quorvelle-src="else@x.test" data-quorvelle-document="1">');
    expect(doc.getElementById('a')?.getAttribute('data-quorvelle-src')).toBe('late@x.test');
    expect(Array.from(doc.getElementById('b')!.attributes, (attribute) => attribute.name)).toEqual(['id']);
  });
});
