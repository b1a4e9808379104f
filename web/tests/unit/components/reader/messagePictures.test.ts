// @vitest-environment jsdom
// A message's inline pictures are kept with its body: showing it again asks
// the service for nothing and goes into the shown document, and a picture that
// comes after the message was shown goes into the shown document too.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { mailApi, type Message } from '@/api';
import MessageBody from '@/components/reader/MessageBody.vue';
import { useMailStore } from '@/stores/mail';

let urls = 0;

beforeEach(() => {
  setActivePinia(createPinia());
  urls = 0;
  URL.createObjectURL = vi.fn(() => `blob:test/${++urls}`);
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function letter(id: string): Message {
  return {
    id,
    accountId: 'a1',
    folderId: 'f1',
    threadId: '',
    from: { name: 'Ann', email: 'ann@example.com' },
    to: [],
    cc: [],
    replyTo: [],
    subject: `Letter ${id}`,
    snippet: '',
    date: '2026-12-01T10:00:00Z',
    seen: true,
    flagged: false,
    answered: false,
    hasAttachments: true,
    body: { html: `<h2>Letter ${id}</h2><img src="cid:logo@x.test" alt="logo">`, text: '' },
    attachments: [{ part: '2', filename: 'logo.png', contentType: 'image/png', size: 3, inline: true, contentId: '<logo@x.test>' }],
  };
}

function later<T>() {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (release = resolve));
  return { promise, release };
}

const srcdoc = (wrapper: { find(selector: string): { attributes(name: string): string | undefined } }) =>
  wrapper.find('iframe[title="message"]').attributes('srcdoc') ?? '';
const frameOf = (wrapper: { find(selector: string): { element: Element } }) => wrapper.find('iframe[title="message"]').element as HTMLIFrameElement;
const revisionOf = (html: string) => /data-quorvelle-document="(\d+)"/.exec(html)?.[1];
const pictureOf = (html: string) => new DOMParser().parseFromString(html, 'text/html').querySelector('img')?.getAttribute('src');

/** Waits until the reader has taken up the loaded document and painted message `id` in it. */
const painted = (wrapper: { find(selector: string): { element: Element } }, id: string) =>
  vi.waitFor(() => expect(frameOf(wrapper).getAttribute('data-shown-message')).toBe(id), { timeout: 30_000 });

/** Loads the frame's document as the engine would from its `srcdoc` (this test environment does not). */
function loadFrame(wrapper: { find(selector: string): { element: Element } }): Document {
  const frame = wrapper.find('iframe[title="message"]').element as HTMLIFrameElement;
  const doc = frame.contentDocument!;
  doc.open();
  doc.write(frame.getAttribute('srcdoc') ?? '');
  doc.close();
  return doc;
}

describe('inline pictures kept with the body', () => {
  it('show a cached message in one document, asking the service for nothing', async () => {
    vi.spyOn(mailApi, 'message').mockImplementation(async (id) => letter(id));
    const part = vi.spyOn(mailApi, 'part').mockResolvedValue(new Blob(['png']));
    const mail = useMailStore();
    const [first, second] = [await mail.loadFull('m1'), await mail.loadFull('m2')];
    expect(part).toHaveBeenCalledTimes(2);
    vi.mocked(mailApi.message).mockClear();
    part.mockClear();

    const wrapper = mount(MessageBody, { props: { message: first }, attachTo: document.body });
    await flushPromises();
    const given = srcdoc(wrapper);
    expect(revisionOf(given)).toBe('1');
    expect(pictureOf(given)).toBe('blob:test/1');
    const doc = loadFrame(wrapper);
    // The frame's document is found by its revision and taken up.
    await painted(wrapper, 'm1');

    await wrapper.setProps({ message: second } as object);
    await flushPromises();
    // The next message is shown in the same document: the frame is given no other.
    expect(frameOf(wrapper).contentDocument).toBe(doc);
    expect(srcdoc(wrapper)).toBe(given);
    expect(doc.documentElement.getAttribute('data-quorvelle-document')).toBe('2');
    expect(doc.querySelector('h2')?.textContent).toBe('Letter m2');
    expect(doc.querySelector('img')?.getAttribute('src')).toBe('blob:test/2');
    expect(mailApi.message).not.toHaveBeenCalled();
    expect(part).not.toHaveBeenCalled();
  });

  it('give a message a new document when its policy differs from the shown one', async () => {
    vi.spyOn(mailApi, 'part').mockResolvedValue(new Blob(['png']));
    const remote = { ...letter('m5'), body: { html: '<p>look</p><img src="https://pictures.example/a.png">', text: '' }, attachments: [] };
    const wrapper = mount(MessageBody, { props: { message: letter('m4') }, attachTo: document.body });
    await flushPromises();
    const doc = loadFrame(wrapper);
    await painted(wrapper, 'm4');
    await wrapper.setProps({ message: remote } as object);
    await flushPromises();
    // Its pictures still refused, it has the shown document's policy and goes into it.
    expect(revisionOf(srcdoc(wrapper))).toBe('1');
    expect(doc.documentElement.getAttribute('data-quorvelle-document')).toBe('2');
    expect(doc.body.textContent).toBe('look');

    // Consent loosens the policy, which only a new document can have.
    await wrapper.find('[data-slot="remote-images-banner"] button').trigger('click');
    await flushPromises();
    expect(revisionOf(srcdoc(wrapper))).toBe('3');
    expect(srcdoc(wrapper)).toContain('img-src * data: blob:');
  });

  it('renew the document once it has shown many messages and the reader is left alone, keeping the one shown', async () => {
    vi.spyOn(mailApi, 'part').mockResolvedValue(new Blob(['png']));
    const letters = Array.from({ length: 26 }, (_, n) => ({ ...letter(`r${n}`), attachments: [], body: { html: `<h2>Letter r${n}</h2>`, text: '' } }));
    const wrapper = mount(MessageBody, { props: { message: letters[0]! }, attachTo: document.body });
    await flushPromises();
    const doc = loadFrame(wrapper);
    await painted(wrapper, 'r0');
    const given = srcdoc(wrapper);
    for (const next of letters.slice(1, 25)) {
      await wrapper.setProps({ message: next } as object);
      await flushPromises();
    }
    // Twenty-five messages in one document, and opens that come quickly: still the same document.
    expect(srcdoc(wrapper)).toBe(given);
    expect(doc.querySelector('h2')?.textContent).toBe('Letter r24');
    // Renewed once the reader has been left alone for a moment of its own.
    await vi.waitFor(() => expect(srcdoc(wrapper)).not.toBe(given), { timeout: 30_000 });
    const renewed = srcdoc(wrapper);
    expect(new DOMParser().parseFromString(renewed, 'text/html').querySelector('h2')?.textContent).toBe('Letter r24');
  });

  it('take a picture that comes later into the shown document without replacing it', async () => {
    const picture = later<Blob>();
    vi.spyOn(mailApi, 'part').mockReturnValue(picture.promise);
    const wrapper = mount(MessageBody, { props: { message: letter('m3') }, attachTo: document.body });
    await flushPromises();
    const built = srcdoc(wrapper);
    expect(built).toContain('<img alt="logo" data-quorvelle-src="logo@x.test">');
    const doc = loadFrame(wrapper);
    // The frame's document is found by its revision and its handlers attached.
    await painted(wrapper, 'm3');

    picture.release(new Blob(['png']));
    await flushPromises();
    const image = doc.querySelector('img')!;
    expect(image.getAttribute('src')).toBe('blob:test/1');
    expect(image.hasAttribute('data-quorvelle-src')).toBe(false);
    expect(srcdoc(wrapper)).toBe(built);
    expect((wrapper.find('iframe[title="message"]').element as HTMLIFrameElement).contentDocument).toBe(doc);
  });
});
