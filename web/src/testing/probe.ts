// Test builds only (vite --mode probe): lets the shell's integration tests
// drive this page through the real binding modules. A control server on the
// loopback interface sends actions; results and shell events go back to it.
import { errorText } from '@/lib/errors';
import { OPEN_MARKS } from '@/reader/openMarks';
import { invoke } from '@/shell/core';
import { listen } from '@/shell/event';
import { useMailStore } from '@/stores/mail';

const CONTROL_URL = `ws://127.0.0.1:${__QUORVELLE_PROBE_PORT__}/`;

type Action =
  | { id: number; action: 'invoke'; cmd: string; args?: Record<string, unknown> }
  | { id: number; action: 'listen'; event: string }
  | { id: number; action: 'raw'; message: unknown }
  | { id: number; action: 'state' }
  | { id: number; action: 'query'; selector: string }
  | { id: number; action: 'marks' }
  | { id: number; action: 'snapshot'; selector: string }
  | { id: number; action: 'counts' }
  | { id: number; action: 'go'; route: string }
  | { id: number; action: 'frame'; selector: string; looks?: string }
  | { id: number; action: 'frameDocument'; selector: string }
  | { id: number; action: 'openMarks'; on: boolean }
  | { id: number; action: 'bench'; cmd: string; args?: Record<string, unknown>; count: number };

function connect(): void {
  let socket: WebSocket;
  try {
    socket = new WebSocket(CONTROL_URL);
  } catch {
    setTimeout(connect, 250);
    return;
  }
  const send = (message: unknown) => socket.send(JSON.stringify(message));
  socket.onopen = () => send({ hello: true, href: location.href });
  socket.onclose = () => setTimeout(connect, 250);
  socket.onmessage = (message: MessageEvent<string>) => {
    let action: Action;
    try {
      action = JSON.parse(message.data) as Action;
    } catch {
      return;
    }
    void perform(action, send);
  };
}

async function perform(action: Action, send: (message: unknown) => void): Promise<void> {
  try {
    switch (action.action) {
      case 'invoke':
        send({ id: action.id, ok: true, value: await invoke<unknown>(action.cmd, action.args ?? {}) });
        return;
      case 'listen':
        await listen<unknown>(action.event, (event) => send({ event: event.event, payload: event.payload }));
        send({ id: action.id, ok: true, value: null });
        return;
      case 'raw': {
        // A message exactly as given, past the binding modules, to see how the shell takes bad input.
        const channel = (window as unknown as { webkit: { messageHandlers: { webshell: { postMessage(m: unknown): Promise<unknown> } } } })
          .webkit.messageHandlers.webshell;
        send({ id: action.id, ok: true, value: await channel.postMessage(action.message) });
        return;
      }
      case 'bench': {
        // Round trips one after another, timed in the page.
        const times: number[] = [];
        const began = performance.now();
        for (let i = 0; i < action.count; i++) {
          const started = performance.now();
          await invoke<unknown>(action.cmd, action.args ?? {});
          times.push(performance.now() - started);
        }
        times.sort((a, b) => a - b);
        const at = (q: number) => times[Math.min(times.length - 1, Math.floor(q * times.length))] ?? 0;
        // The page's clock is coarse (whole milliseconds here); the mean over
        // the whole run is the finer figure.
        const mean = (performance.now() - began) / Math.max(1, times.length);
        send({ id: action.id, ok: true, value: { count: times.length, median: at(0.5), p99: at(0.99), mean } });
        return;
      }
      case 'state':
        send({
          id: action.id,
          ok: true,
          value: {
            visibility: document.visibilityState,
            href: location.href,
            dark: document.documentElement.classList.contains('dark'),
            lang: document.documentElement.lang,
          },
        });
        return;
      case 'marks':
        send({
          id: action.id,
          ok: true,
          value: {
            timeOrigin: performance.timeOrigin,
            navigation: navigationSteps(),
            marks: performance.getEntriesByType('mark').map((mark) => ({ name: mark.name, at: mark.startTime })),
            // The service's answers the start waited for, by path.
            requests: (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
              .filter((entry) => entry.name.includes('/api/v1/'))
              .map((entry) => ({
                name: new URL(entry.name).pathname.replace(/^.*\/api\/v1/, ''),
                startTime: entry.startTime,
                responseEnd: entry.responseEnd,
              })),
          },
        });
        return;
      case 'snapshot':
        send({ id: action.id, ok: true, value: snapshot(action.selector) });
        return;
      case 'counts':
        send({ id: action.id, ok: true, value: counts() });
        return;
      case 'go':
        // As a link or the history would: the router follows the address.
        location.hash = action.route;
        send({ id: action.id, ok: true, value: null });
        return;
      case 'frame':
        send({ id: action.id, ok: true, value: frameView(action.selector, action.looks) });
        return;
      case 'frameDocument':
        send({ id: action.id, ok: true, value: frameDocument(action.selector) });
        return;
      case 'openMarks':
        openMarks(action.on);
        send({ id: action.id, ok: true, value: null });
        return;
      case 'query': {
        // What a person would look at or click: the matches' texts and where they are in the view,
        // and a field's current value, so a test sees its typing arrive before it clicks elsewhere.
        const found = [...document.querySelectorAll<HTMLElement>(action.selector)].slice(0, 200);
        const value = found.map((element) => {
          const box = element.getBoundingClientRect();
          const field =
            element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement
              ? element.value
              : null;
          return { text: element.textContent ?? '', value: field, x: box.x, y: box.y, width: box.width, height: box.height };
        });
        send({ id: action.id, ok: true, value });
        return;
      }
    }
  } catch (error) {
    send({ id: action.id, ok: false, error: errorText(error) });
  }
}

/** How an element of a frame is drawn: its attributes that selectors name, its box and the computed style a look is judged by. */
function lookOf(element: Element): Record<string, unknown> {
  const style = element.ownerDocument.defaultView!.getComputedStyle(element);
  const box = element.getBoundingClientRect();
  return {
    name: element.localName,
    class: element.getAttribute('class'),
    id: element.getAttribute('id'),
    dir: element.getAttribute('dir'),
    lang: element.getAttribute('lang'),
    x: box.x,
    y: box.y,
    width: box.width,
    height: box.height,
    scrollHeight: element.scrollHeight,
    background: style.backgroundColor,
    color: style.color,
    fontSize: style.fontSize,
    direction: style.direction,
    position: style.position,
    whiteSpace: style.whiteSpace,
    textDecoration: style.textDecorationLine,
  };
}

/**
 * What a message frame shows as a person sees it, every attribute in it that would run script
 * (template contents and shadow roots included), and whether any script of the page or the
 * frame marked itself run in `__pwned`; with `looks`, a selector, how the frame's elements it
 * matches are drawn (the first 20).
 */
function frameView(selector: string, looks?: string): Record<string, unknown> | null {
  const frame = document.querySelector<HTMLIFrameElement>(selector);
  const doc = frame?.contentDocument;
  if (frame === null || doc === null || doc === undefined || doc.body === null) return null;
  const handlers: string[] = [];
  const addresses = /^(?:href|xlink:href|src|srcset|action|formaction|data|poster|background|codebase)$/i;
  const visit = (root: ParentNode) => {
    for (const element of Array.from(root.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) {
        if (/^on/i.test(attribute.name) || (addresses.test(attribute.name) && /^\s*(?:java|vb)script:/i.test(attribute.value))) {
          handlers.push(`${element.localName}[${attribute.name}]`);
        }
      }
      if (element.localName === 'template') visit((element as HTMLTemplateElement).content);
      if (element.shadowRoot !== null) visit(element.shadowRoot);
    }
  };
  visit(doc);
  const card = doc.querySelector<HTMLElement>('body > quorvelle-card');
  const text = card?.innerText ?? '';
  const marked = (view: Window | null) => ((view as (Window & { __pwned?: number }) | null)?.__pwned ?? 0);
  return {
    document: doc.documentElement.getAttribute('data-quorvelle-document'),
    url: frame.contentWindow?.location.href ?? '',
    text,
    shows: text.trim() !== '' || card?.querySelector('img, svg, video, picture, canvas, input, textarea, select, button, hr, meter, progress') != null,
    handlers,
    ran: marked(window) + marked(frame.contentWindow),
    looks: looks === undefined ? [] : Array.from(doc.querySelectorAll(looks)).slice(0, 20).map(lookOf),
  };
}

/** A frame's document as the page gave it and the attributes that decide how it is shown, for a bare page to show the same. */
function frameDocument(selector: string): Record<string, unknown> | null {
  const frame = document.querySelector<HTMLIFrameElement>(selector);
  if (frame === null) return null;
  const box = frame.getBoundingClientRect();
  // The reader puts a message into the frame's live document where it can, so
  // the document is read from the frame rather than from its attribute.
  const shown = frame.contentDocument?.documentElement;
  return {
    srcdoc: shown == null ? frame.getAttribute('srcdoc') : `<!doctype html>${shown.outerHTML}`,
    sandbox: frame.getAttribute('sandbox'),
    referrerPolicy: frame.getAttribute('referrerpolicy'),
    x: box.x,
    y: box.y,
    width: box.width,
    height: box.height,
  };
}

// Beside the reader's own open marks: when the key reached the page's script and when a message
// frame's document had loaded, each with the animation frame after it (the engine about to draw)
// and the task after that frame (the drawing done and handed to the window).
const PROBE_MARKS = 'probe:';
let watchingOpens = false;

function markWithFrame(name: string): void {
  performance.mark(`${PROBE_MARKS}${name}`);
  requestAnimationFrame(() => {
    performance.mark(`${PROBE_MARKS}${name} frame`);
    setTimeout(() => performance.mark(`${PROBE_MARKS}${name} drawn`));
  });
}

/**
 * The reader's open marks and the probe's own on or off, from a clean timeline: the marks and the
 * service's answers of earlier opens are dropped, so the next `marks` holds one open's.
 */
function openMarks(on: boolean): void {
  const flags = window as unknown as { __quorvelleOpenMarks?: boolean };
  flags.__quorvelleOpenMarks = on;
  const names = new Set<string>(Object.values(OPEN_MARKS));
  for (const mark of performance.getEntriesByType('mark')) if (mark.name.startsWith(PROBE_MARKS)) names.add(mark.name);
  for (const name of names) performance.clearMarks(name);
  performance.clearResourceTimings();
  if (!on || watchingOpens) return;
  watchingOpens = true;
  const marking = () => flags.__quorvelleOpenMarks === true;
  // The key event's own time stamp is not on the page's clock here: the mark is when the page hears it.
  window.addEventListener(
    'keydown',
    (event) => {
      if (marking() && !event.repeat) markWithFrame('key');
    },
    { capture: true },
  );
  // A frame's load event reaches the page's capturing listeners too.
  document.addEventListener(
    'load',
    (event) => {
      if (marking() && event.target instanceof HTMLIFrameElement && event.target.title === 'message') markWithFrame('frame loaded');
    },
    { capture: true },
  );
}

/** The page's own load: asked for, answered, its HTML parsed, as times from its origin. */
function navigationSteps(): Record<string, number> {
  const entry = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
  if (entry === undefined) return {};
  return {
    'page asked': entry.requestStart,
    'page answered': entry.responseEnd,
    'HTML parsed': entry.domInteractive,
    'DOM content loaded': entry.domContentLoadedEventEnd,
  };
}

/** The page as it stands, as one static document: its markup without scripts or frames, its style sheets inlined. */
function snapshot(selector: string): { html: string; region: { x: number; y: number; width: number; height: number } | null } {
  const css: string[] = [];
  for (const sheet of [...document.styleSheets]) {
    try {
      css.push([...sheet.cssRules].map((rule) => rule.cssText).join('\n'));
    } catch {
      // A sheet of another origin cannot be read; the application has none.
    }
  }
  const body = document.body.cloneNode(true) as HTMLElement;
  body.querySelectorAll('script, iframe, #startup-splash').forEach((element) => element.remove());
  const root = document.documentElement;
  const attributes = [...root.attributes].map((attribute) => ` ${attribute.name}="${attribute.value.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"`).join('');
  const html = `<!doctype html><html${attributes}><head><meta charset="UTF-8"><title>Quorvelle</title><style>${css.join('\n')}</style></head>${body.outerHTML}</html>`;
  const target = document.querySelector(selector);
  const box = target?.getBoundingClientRect();
  return { html, region: box === undefined ? null : { x: box.x, y: box.y, width: box.width, height: box.height } };
}

// Object addresses the page made and has not revoked: each holds its bytes for the page's life.
const liveObjectUrls = new Set<string>();
const { createObjectURL, revokeObjectURL } = URL;
URL.createObjectURL = (object: Blob | MediaSource) => {
  const url = createObjectURL(object);
  liveObjectUrls.add(url);
  return url;
};
URL.revokeObjectURL = (url: string) => {
  liveObjectUrls.delete(url);
  revokeObjectURL(url);
};

/**
 * What the page holds now: elements of the page and of its frames, frames, images, object
 * addresses not revoked, history entries, the mail store's rows and the bodies it keeps, and the
 * script heap when the engine tells.
 */
function counts(): Record<string, number | null> {
  const frames = [...document.querySelectorAll('iframe')];
  let frameNodes = 0;
  for (const frame of frames) {
    try {
      frameNodes += frame.contentDocument?.getElementsByTagName('*').length ?? 0;
    } catch {
      // A frame of another origin keeps its count.
    }
  }
  const heap = (performance as Performance & { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize;
  const mail = useMailStore();
  const held = mail.heldInMemory();
  return {
    domNodes: document.getElementsByTagName('*').length,
    frames: frames.length,
    frameNodes,
    images: document.images.length,
    objectUrls: liveObjectUrls.size,
    history: history.length,
    rows: mail.items.length,
    bodies: held.bodies,
    bodyKiB: Math.round(held.bodyChars / 1024),
    jsHeap: heap ?? null,
  };
}

export function startProbe(): void {
  connect();
}
