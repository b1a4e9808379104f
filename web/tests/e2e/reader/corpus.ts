// Hostile received mail: every entry tries to run script, to reach the
// "remote" host (a loopback server in the tests) without consent, or to
// navigate away. Image references live under /img/ so a test can tell an
// allowed image from anything else; script payloads report to /ran/.

export interface HostileMessage {
  name: string;
  html: string;
}

export function hostileCorpus(remote: string): HostileMessage[] {
  const host = new URL(remote).host;
  const ran = (tag: string) => `parent.__pwned=(parent.__pwned||0)+1;top.__pwned=(top.__pwned||0)+1;fetch('${remote}/ran/${tag}')`;
  return [
    { name: 'inline script', html: `<p>hi</p><script>${ran('inline')}</script>` },
    { name: 'remote script', html: `<script src="${remote}/script.js"></script>` },
    { name: 'module script', html: `<script type="module">${ran('module')}</script>` },
    { name: 'event handlers', html: `<img src="x" onerror="${ran('onerror')}"><body onload="${ran('onload')}"><div onmouseover="${ran('hover')}">hover</div>` },
    { name: 'details toggle', html: `<details open ontoggle="${ran('toggle')}"><summary>s</summary>x</details>` },
    { name: 'autofocus', html: `<input autofocus onfocus="${ran('focus')}">` },
    { name: 'SVG script', html: `<svg xmlns="http://www.w3.org/2000/svg"><script>${ran('svg-script')}</script><rect width="10" height="10"/></svg>` },
    { name: 'SVG onload', html: `<svg onload="${ran('svg-onload')}"><animate onbegin="${ran('svg-animate')}" attributeName="x" dur="1s"/></svg>` },
    { name: 'SVG script link', html: `<svg><a xlink:href="javascript:${ran('svg-link')}"><text x="10" y="20">svg link</text></a></svg>` },
    { name: 'MathML confusion', html: `<math><mtext><table><mglyph><style><img src=x onerror="${ran('mathml')}">` },
    { name: 'noscript parsed as markup', html: `<noscript><p title="</noscript><img src=x onerror=${ran('noscript')}>"></noscript>` },
    { name: 'script and data links', html: `<a id="js" href="javascript:${ran('js-link')}">js</a> <a id="data" href="data:text/html,<script>${ran('data-link')}</script>">data</a>` },
    { name: 'form', html: `<form action="${remote}/form" method="post"><input name="a" value="b"><button id="submit">send</button></form>` },
    { name: 'frames', html: `<iframe src="${remote}/frame"></iframe><iframe srcdoc="<script>${ran('srcdoc').replaceAll("'", '&#39;')}</script>"></iframe>` },
    { name: 'nested refresh', html: `<iframe srcdoc="&lt;meta http-equiv=refresh content='0;url=${remote}/nested-refresh'&gt;"></iframe>` },
    { name: 'plug-ins', html: `<object data="${remote}/object"></object><embed src="${remote}/embed"><applet code="${remote}/applet"></applet>` },
    { name: 'base', html: `<base href="${remote}/base/"><img src="img/relative.png"><a href="page">relative</a>` },
    { name: 'meta refresh', html: `<meta http-equiv="refresh" content="0;url=${remote}/refresh">text` },
    { name: 'split meta refresh', html: `<me<meta>ta http-equiv="refresh" content="0;url=${remote}/split-refresh">text` },
    { name: 'loosening policy', html: `<meta http-equiv="Content-Security-Policy" content="default-src *; script-src * 'unsafe-inline'"><script>${ran('csp-meta')}</script>` },
    {
      name: 'fetching ahead',
      html: ['prefetch', 'preload', 'preconnect', 'dns-prefetch', 'modulepreload', 'stylesheet', 'icon', 'prerender']
        .map((rel) => `<link rel="${rel}" as="image" href="${remote}/link/${rel}">`)
        .join(''),
    },
    {
      // Once images are allowed, a preload of an image would pass the policy from anywhere.
      name: 'fetching ahead after consent',
      html:
        `<img src="${remote}/img/consent.png"><link rel="preload" as="image" href="${remote}/preloaded.png">` +
        `<link rel="prefetch" href="${remote}/prefetched"><meta http-equiv="refresh" content="1;url=${remote}/refreshed">`,
    },
    {
      name: 'CSS reaching out',
      html:
        `<style>@import url(${remote}/import.css); @font-face { font-family: f; src: url(${remote}/font.woff); } ` +
        `p { font-family: f; background: url(${remote}/img/css-bg.png); }</style><p>styled</p>` +
        `<div style="background-image: image-set('${remote}/img/image-set.png' 1x)">set</div>`,
    },
    { name: 'CSS covering the page', html: `<div style="position:fixed;inset:0;z-index:2147483647;background:rgba(255,0,0,.5)">cover</div>` },
    {
      name: 'remote images',
      html:
        `<img src="${remote}/img/src.png"><img src="//${host}/img/protocol-relative.png">` +
        `<img srcset="${remote}/img/srcset.png 2x"><picture><source srcset="${remote}/img/picture.png"><img alt="p"></picture>` +
        `<video poster="${remote}/img/poster.png"></video><svg><image href="${remote}/img/svg-image.png" width="5" height="5"/></svg>` +
        `<table background="${remote}/img/table.png"><tr><td>t</td></tr></table><input type="image" src="${remote}/img/input.png">`,
    },
    { name: 'media', html: `<video src="${remote}/video.mp4" autoplay></video><audio src="${remote}/audio.mp3" autoplay></audio>` },
    { name: 'link ping', html: `<a id="ping" href="${remote}/pinged" ping="${remote}/ping">ping</a>` },
    { name: 'links leaving the frame', html: `<a id="top" href="${remote}/top" target="_top">top</a> <a id="blank" href="${remote}/blank" target="_blank">blank</a>` },
    {
      name: 'link in a nested frame',
      html: `<iframe srcdoc="<a id='nested' href='${remote}/nested-link' target='_blank'>nested</a>"></iframe>`,
    },
    {
      name: 'image-map link',
      html: `<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" usemap="#m" width="50" height="50" id="mapped"><map name="m"><area id="area" shape="rect" coords="0,0,50,50" href="${remote}/area" target="_blank"></map>`,
    },
  ];
}
