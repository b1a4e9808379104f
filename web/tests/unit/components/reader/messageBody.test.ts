// @vitest-environment jsdom
// The message body never leaves the reader empty: a body the cleaner cannot
// take shows its plain text, and the failure is logged once.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { enableAutoUnmount, mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import type { Message } from '@/api';
import MessageBody from '@/components/reader/MessageBody.vue';
import * as html from '@/lib/html';

beforeEach(() => setActivePinia(createPinia()));
afterEach(() => vi.restoreAllMocks());
enableAutoUnmount(afterEach);

const message = (id: string, body: { html: string; text: string }) =>
  ({ id, body, attachments: [], from: { name: '', email: 'a@example.com' } }) as unknown as Message;

function srcdoc(wrapper: { get(selector: string): { attributes(name: string): string | undefined } }): string {
  return wrapper.get('iframe[title="message"]').attributes('srcdoc') ?? '';
}

describe('MessageBody', () => {
  it('shows the cleaned HTML of a body', () => {
    const wrapper = mount(MessageBody, { props: { message: message('m1', { html: '<p>Hello <b>there</b></p>', text: 'Hello there' }) } });
    expect(srcdoc(wrapper)).toMatch(/<body><quorvelle-card style="[^"]*"><p>Hello <b>there<\/b><\/p><\/quorvelle-card><\/body>/);
  });

  it('gives the document\'s body the received body\'s class, dir and look', () => {
    const wrapper = mount(MessageBody, {
      props: { message: message('m5', { html: '<body class="body" dir="rtl" bgcolor="#eee"><p>Hello</p></body>', text: 'Hello' }) },
    });
    expect(srcdoc(wrapper)).toContain('<body class="body" dir="rtl" style="background-color: #eeeeee;"><quorvelle-card style=');
  });

  it('shows the plain text of a body that makes the cleaner throw, and logs it once', async () => {
    const real = html.cleanReceivedHtml;
    vi.spyOn(html, 'cleanReceivedHtml').mockImplementation((body, options) => {
      if (body.includes('<form')) throw new TypeError('e.removeAttributeNode is not a function');
      return real(body, options);
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const wrapper = mount(MessageBody, {
      props: { message: message('m2', { html: '<form><input name="removeAttributeNode">123</form>', text: 'the plain text' }) },
    });
    expect(srcdoc(wrapper)).toContain('<div class="quorvelle-plain">the plain text</div>');
    // A rebuild (the remote-image permission, the theme) cleans again and fails again, and is not logged again.
    await wrapper.setProps({ message: message('m2', { html: '<form><input name="x">123</form>', text: 'the plain text' }) } as object);
    expect(srcdoc(wrapper)).toContain('the plain text');
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('cleans a body handed ahead at once, and not again when it is shown', async () => {
    const clean = vi.spyOn(html, 'cleanReceivedHtml');
    const { bodyAhead } = await import('@/mail/bodyAhead');
    const wrapper = mount(MessageBody, { props: { message: message('m1', { html: '<p>First</p>', text: 'First' }) } });
    expect(clean).toHaveBeenCalledTimes(1);
    const next = message('m2', { html: '<p>Second, <a href="https://example.com/">a link</a></p>', text: 'Second' });
    bodyAhead(next);
    expect(clean).toHaveBeenCalledTimes(2);
    await wrapper.setProps({ message: next } as object);
    expect(srcdoc(wrapper)).toContain('<p>Second, <a');
    expect(clean).toHaveBeenCalledTimes(2);
    // Once the reader is gone, nothing is cleaned ahead.
    wrapper.unmount();
    bodyAhead(message('m3', { html: '<p>Third</p>', text: 'Third' }));
    expect(clean).toHaveBeenCalledTimes(2);
  });
});
