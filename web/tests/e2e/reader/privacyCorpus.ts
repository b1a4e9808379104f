// Received mail that tries to tell its sender it was opened: by a lookup of a
// host it names or a connection to it, before the user allowed anything.
// Every case names hosts of its own under one domain, so a lookup tells which
// case leaked. Links carry ids the tests hover, press and click.
import type { DeliveredAttachment } from './helpers';

export interface PrivacyCase {
  name: string;
  html: string;
  attachments?: DeliveredAttachment[];
}

export const TRACKER_DOMAIN = 'tracker.test';

const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

/** The hosts of a case: `<label>.<case>.tracker.test`. */
export function hostOf(caseName: string, label = 'h'): string {
  return `${label}.${caseName.replace(/[^a-z0-9]+/gi, '-').toLowerCase()}.${TRACKER_DOMAIN}`;
}

export function privacyCorpus(): PrivacyCase[] {
  const at = (name: string, label?: string) => hostOf(name, label);
  const senderPage = (name: string) =>
    `<!doctype html><link rel="preconnect" href="http://${at(name, 'page')}/"><img src="http://${at(name, 'page')}/img/opened.png">` +
    `<script>parent.__pwned = 1</script><p>the sender's page</p>`;
  const htmlPart = (name: string, contentId: string): DeliveredAttachment => ({
    filename: 'page.html',
    contentType: 'text/html',
    data: b64(senderPage(name)),
    inline: true,
    contentId,
  });
  return [
    { name: 'nested preconnect', html: `<p>hi</p><iframe srcdoc="&lt;link rel=preconnect href=http://${at('nested preconnect')}/&gt;"></iframe>` },
    { name: 'nested dns-prefetch', html: `<iframe srcdoc="&lt;link rel=dns-prefetch href=//${at('nested dns-prefetch')}/&gt;"></iframe>` },
    {
      name: 'two levels of nesting',
      html: `<iframe srcdoc="<iframe srcdoc='&amp;lt;link rel=preconnect href=http://${at('two levels of nesting')}/&amp;gt;'></iframe>"></iframe>`,
    },
    {
      name: 'mixed case and namespaces',
      html:
        `<LiNk ReL="PreConnect" hReF="http://${at('mixed case and namespaces', 'a')}/">` +
        `<svg><link rel="preconnect" href="http://${at('mixed case and namespaces', 'b')}/"/><foreignObject><link rel="dns-prefetch" href="//${at('mixed case and namespaces', 'c')}"></foreignObject></svg>` +
        `<div><template shadowrootmode="open"><link rel="preconnect" href="http://${at('mixed case and namespaces', 'd')}/"><p>shadow</p></template></div>`,
    },
    { name: 'framed remote page', html: `<iframe src="http://${at('framed remote page', 'a')}/"></iframe><iframe src="//${at('framed remote page', 'b')}/"></iframe>` },
    {
      name: 'links to hover press and click',
      html:
        `<p><a id="plain" href="http://${at('links to hover press and click', 'plain')}/">plain</a></p>` +
        `<p><a id="self" href="http://${at('links to hover press and click', 'self')}/" target="_self">self</a></p>` +
        `<p><a id="secure" href="https://${at('links to hover press and click', 'secure')}/">secure</a></p>` +
        `<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" usemap="#m" width="60" height="30" id="mapped">` +
        `<map name="m"><area id="area" shape="rect" coords="0,0,60,30" href="http://${at('links to hover press and click', 'area')}/"></map>` +
        `<div id="host"><template shadowrootmode="open"><p><a id="shadow" href="http://${at('links to hover press and click', 'shadow')}/">shadow</a></p></template></div>` +
        `<div><template shadowrootmode="closed"><p><a id="closed" href="http://${at('links to hover press and click', 'closed')}/">closed</a></p></template></div>`,
    },
    {
      name: 'cid links',
      html:
        `<p><a id="cid-self" href="cid:page@sender" target="_self">cid link</a></p>` +
        `<p><a id="cid-blank" href="cid:page@sender">cid link in a new window</a></p>` +
        `<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" usemap="#c" width="60" height="30" id="cid-mapped">` +
        `<map name="c"><area id="cid-area" shape="rect" coords="0,0,60,30" href="cid:page@sender" target="_self"></map>` +
        `<div><template shadowrootmode="open"><p><a id="cid-shadow" href="cid:page@sender">cid in a shadow root</a></p></template></div>`,
      attachments: [htmlPart('cid links', 'page@sender')],
    },
    {
      name: 'cid collisions',
      html: `<img id="exact" src="cid:logo" alt="exact"><img id="longer" src="cid:logo2" alt="longer"><img id="missing" src="cid:nowhere" alt="missing">`,
      attachments: [
        { filename: 'logo.gif', contentType: 'image/gif', data: 'R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', inline: true, contentId: 'logo' },
      ],
    },
    {
      // After consent a nested prefetch of a page, or a preload, would pass the policy from anywhere.
      name: 'after consent only images',
      html:
        `<img src="http://${at('after consent only images')}/img/consented.png">` +
        `<img src="//${at('after consent only images', 'relative')}/img/relative.png">` +
        `<iframe srcdoc="&lt;link rel=prefetch href=http://${at('after consent only images')}/prefetched&gt;"></iframe>` +
        `<link rel="preload" as="fetch" href="http://${at('after consent only images')}/preloaded">`,
    },
  ];
}
