import { flushPromises, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import type { AutoconfigAnswer } from '@/api';
import { fakeService, mailStore, mountPage, on, opened, openExternal, type ServedRequest } from '../../pages/harness';

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

const events: string[] = [];

// The form alone, recording what it tells its host.
const loadForm = async () => {
  const { default: AddAccountForm } = await import('@/components/auth/AddAccountForm.vue');
  return {
    default: defineComponent(() => () =>
      h(AddAccountForm, { onDone: () => events.push('done'), onCancel: () => events.push('cancel') }),
    ),
  };
};

async function mountForm(...routes: Parameters<typeof fakeService>) {
  events.length = 0;
  const service = fakeService(...routes);
  const { wrapper } = await mountPage(loadForm, { path: '/form' });
  return { ...service, wrapper };
}

const gmail: AutoconfigAnswer = {
  provider: 'gmail',
  imap: { host: 'imap.gmail.com', port: 993, security: 'tls', username: 'anna@gmail.com' },
  smtp: { host: 'smtp.gmail.com', port: 465, security: 'tls', username: 'anna@gmail.com' },
  notes: ['app_password_required'],
};
const failure = (status: number, code: string, message: string) => ({ status, body: { error: { code, message } } });
const created = on('POST', '/mail/accounts', { status: 201, body: { ok: true } });

async function type(wrapper: VueWrapper, values: Record<string, string>) {
  for (const [field, value] of Object.entries(values)) await wrapper.find(`[data-field="${field}"]`).setValue(value);
}

async function submit(wrapper: VueWrapper) {
  await wrapper.find('form').trigger('submit');
  await flushPromises();
}

const bodyOf = (requests: ServedRequest[], path: string) => requests.find((r) => r.path === path)?.body;

describe('detection first', () => {
  it('detects with the trimmed address only, shows what it found, then adds with those settings', async () => {
    const { wrapper, requests } = await mountForm(on('POST', '/mail/autoconfig', { status: 200, body: gmail }), created);
    expect(wrapper.find('[data-action="submit"]').text()).toBe('Continue');
    await type(wrapper, { email: ' anna@gmail.com ', password: 'app pass' });
    await submit(wrapper);
    expect(bodyOf(requests, '/mail/autoconfig')).toEqual({ email: 'anna@gmail.com' });
    expect(wrapper.find('[data-slot="detected"]').text()).toContain('Settings found for Gmail');
    expect(wrapper.find('[data-slot="detected"]').text()).toContain('imap.gmail.com · smtp.gmail.com');
    expect(wrapper.findAll('[data-slot="note"]').map((n) => n.text())).toEqual([
      "This provider requires an app password: create one in your account's security settings and paste it here instead of your regular password.",
    ]);
    expect(wrapper.find('[data-field="email"]').attributes('readonly')).toBeDefined();
    expect(wrapper.find('[data-server="imap"]').exists()).toBe(false);
    expect(wrapper.find('[data-action="submit"]').text()).toBe('Add mailbox');

    await submit(wrapper);
    expect(bodyOf(requests, '/mail/accounts')).toEqual({
      email: 'anna@gmail.com',
      password: 'app pass',
      imap: gmail.imap,
      smtp: gmail.smtp,
    });
    expect(events).toEqual(['done']);
  });

  it.each([
    ['no provider', undefined, 'Settings found for your mail server'],
    ['an empty provider', '', 'Settings found for your mail server'],
    ['a provider the catalog lacks', 'posteo', 'Settings found for posteo'],
    ['a known provider', 'yandex', 'Settings found for Yandex'],
  ])('an answer with %s is reported as %j', async (_name, provider, text) => {
    const answer = { ...gmail, notes: [], provider };
    const { wrapper } = await mountForm(on('POST', '/mail/autoconfig', { status: 200, body: answer }));
    await type(wrapper, { email: 'anna@mail.example', password: 'secret' });
    await submit(wrapper);
    expect(wrapper.find('[data-slot="detected"] p').text()).toBe(text);
  });

  it('shows the detected settings for editing when manual is switched on, and adds the edited ones', async () => {
    const { wrapper, requests } = await mountForm(on('POST', '/mail/autoconfig', { status: 200, body: gmail }), created);
    await type(wrapper, { email: 'anna@gmail.com', password: 'secret' });
    await submit(wrapper);
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    expect(wrapper.findAll('[data-slot="note"]')).toHaveLength(1);
    const imap = wrapper.find('[data-server="imap"]');
    expect((imap.find('[data-field="host"]').element as HTMLInputElement).value).toBe('imap.gmail.com');
    await imap.find('[data-field="host"]').setValue('imap2.gmail.com');
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    await submit(wrapper);
    expect(bodyOf(requests, '/mail/accounts')).toMatchObject({ imap: { host: 'imap2.gmail.com', port: 993 } });
  });
});

describe('manual settings', () => {
  it.each([
    ['autoconfig_failed', failure(422, 'autoconfig_failed', 'No settings published'), "Couldn't detect settings automatically. Enter them manually."],
    ['not_found', failure(404, 'not_found', 'No mail server found for corp.invalid'), 'No mail server found for corp.invalid'],
  ])('detection failing with %s shows its text and switches manual on with empty usernames', async (_code, answer, text) => {
    const { wrapper } = await mountForm(on('POST', '/mail/autoconfig', answer));
    await type(wrapper, { email: ' anna@corp.invalid ', password: 'secret' });
    await submit(wrapper);
    expect(wrapper.find('[data-slot="form-error"]').text()).toBe(text);
    expect(wrapper.findAll('[data-server]')).toHaveLength(2);
    const usernames = () =>
      wrapper.findAll('[data-field="username"]').map((field) => (field.element as HTMLInputElement).value);
    expect(usernames()).toEqual(['', '']);
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    expect(wrapper.find('[data-slot="form-error"]').exists()).toBe(false);
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    expect(usernames()).toEqual(['anna@corp.invalid', 'anna@corp.invalid']);
  });

  it('sends ports as numbers, leaves a blank label out and keeps the password exactly as typed', async () => {
    const { wrapper, requests } = await mountForm(created);
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    await type(wrapper, { email: 'anna@corp.test', password: '  spaced secret  ', label: '   ' });
    const [imap, smtp] = wrapper.findAll('[data-server]');
    await imap!.find('[data-field="host"]').setValue('mail.corp.test');
    await imap!.find('[data-field="port"]').setValue('143');
    await imap!.find('[data-field="security"]').setValue('starttls');
    await smtp!.find('[data-field="host"]').setValue('smtp.corp.test');
    await smtp!.find('[data-field="port"]').setValue('587');
    await submit(wrapper);
    expect(bodyOf(requests, '/mail/accounts')).toEqual({
      email: 'anna@corp.test',
      password: '  spaced secret  ',
      imap: { host: 'mail.corp.test', port: 143, security: 'starttls', username: '' },
      smtp: { host: 'smtp.corp.test', port: 587, security: 'tls', username: '' },
    });
  });

  it('sends a trimmed label and prefills usernames with the trimmed address', async () => {
    const { wrapper, requests } = await mountForm(created);
    await type(wrapper, { email: '  anna@corp.test ' });
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    await type(wrapper, { password: 'secret', label: '  Work  ' });
    for (const [index, host] of ['imap.corp.test', 'smtp.corp.test'].entries()) {
      await wrapper.findAll('[data-field="host"]')[index]!.setValue(host);
    }
    await submit(wrapper);
    expect(bodyOf(requests, '/mail/accounts')).toMatchObject({
      displayName: 'Work',
      imap: { username: 'anna@corp.test', port: 993, security: 'tls' },
      smtp: { username: 'anna@corp.test', port: 465 },
    });
  });

  it('offers the three security choices with their fixed labels and limits the port', async () => {
    const { wrapper } = await mountForm();
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    const select = wrapper.find('[data-field="security"]');
    expect(select.findAll('option').map((o) => [o.attributes('value'), o.text()])).toEqual([
      ['tls', 'SSL/TLS'],
      ['starttls', 'STARTTLS'],
      ['none', 'None'],
    ]);
    expect(wrapper.find('[data-field="port"]').attributes()).toMatchObject({ type: 'number', min: '1', max: '65535' });
    expect(wrapper.find('[data-action="submit"]').text()).toBe('Add mailbox');
  });
});

describe('errors of adding', () => {
  it.each([
    ['connection_failed', failure(422, 'connection_failed', 'Could not connect to imap.corp.invalid:993'), 'Connection failed: Could not connect to imap.corp.invalid:993'],
    ['account_exists', failure(409, 'account_exists', 'This mailbox is already added'), 'This mailbox is already added.'],
    ['unsupported_provider', failure(422, 'unsupported_provider', 'proton.me does not offer IMAP access'), 'This provider does not offer IMAP access.'],
    ['a code the catalog lacks', failure(400, 'quota_exceeded', 'Too many mailboxes'), 'Too many mailboxes'],
    ['no connection', 'offline' as const, 'network error'],
  ])('%s shows %j and the form stays as it was', async (_name, answer, text) => {
    const { wrapper } = await mountForm(on('POST', '/mail/accounts', answer));
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    await type(wrapper, { email: 'anna@corp.test', password: 'secret' });
    for (const field of wrapper.findAll('[data-field="host"]')) await field.setValue('mail.corp.test');
    await submit(wrapper);
    expect(wrapper.find('[data-slot="form-error"]').text()).toBe(text);
    expect(wrapper.findAll('[data-server]')).toHaveLength(2);
    expect(events).toEqual([]);
  });

  it('an unsupported provider at detection keeps the form in detection mode', async () => {
    const { wrapper } = await mountForm(
      on('POST', '/mail/autoconfig', failure(422, 'unsupported_provider', 'proton.me does not offer IMAP access')),
    );
    await type(wrapper, { email: 'anna@proton.me', password: 'secret' });
    await submit(wrapper);
    expect(wrapper.find('[data-slot="form-error"]').text()).toBe('This provider does not offer IMAP access.');
    expect(wrapper.find('[data-server="imap"]').exists()).toBe(false);
  });
});

describe('provider sign-in', () => {
  it('shows no buttons and no divider when the service offers none or the list fails', async () => {
    for (const answer of [{ status: 200, body: {} }, failure(500, 'internal', 'down')]) {
      const { wrapper } = await mountForm(on('GET', '/oauth/providers', answer));
      expect(wrapper.find('[data-slot="provider-sign-in"]').exists()).toBe(false);
      expect(wrapper.text()).not.toContain('or with a password');
    }
  });

  it('offers Google before Microsoft, opens the sign-in outside and ends with done when a mailbox arrives', async () => {
    const { wrapper, requests } = await mountForm(
      on('GET', '/oauth/providers', { status: 200, body: { microsoft: true, google: true } }),
      on('POST', '/oauth/google/start', { status: 200, body: { url: 'https://accounts.example.test/o?x=1' } }),
      on('POST', '/mail/autoconfig', { status: 200, body: gmail }),
    );
    mailStore.accounts = [{ id: 'a1' }];
    const buttons = wrapper.findAll('[data-provider]');
    expect(buttons.map((b) => b.text())).toEqual(['Sign in with Google', 'Sign in with Microsoft']);
    expect(wrapper.text()).toContain('Enter the address above and it will be pre-filled on the sign-in page.');
    await type(wrapper, { email: 'Anna@Gmail.com' });
    await buttons[0]!.trigger('click');
    await flushPromises();
    expect(bodyOf(requests, '/oauth/google/start')).toEqual({ email: 'Anna@Gmail.com' });
    expect(opened).toEqual(['https://accounts.example.test/o?x=1']);
    expect(wrapper.text()).toContain('Continue in the browser: allow access to your mail.');
    for (const button of wrapper.findAll('[data-provider]')) expect(button.attributes('disabled')).toBeDefined();

    // Detection still works while waiting.
    await type(wrapper, { password: 'secret' });
    await submit(wrapper);
    expect(wrapper.find('[data-slot="detected"]').exists()).toBe(true);
    expect(events).toEqual([]);

    mailStore.accounts = [{ id: 'a1' }, { id: 'a2' }];
    await flushPromises();
    expect(events).toEqual(['done']);
    expect(wrapper.findAll('[data-provider]')[0]!.attributes('disabled')).toBeUndefined();
  });

  it.each([
    ['the service refuses to start', failure(503, 'oauth_unavailable', 'Google sign-in is not configured'), false, 'Google sign-in is not configured'],
    ['the page cannot be opened', { status: 200, body: { url: 'https://accounts.example.test/' } }, true, "Couldn't open the sign-in page."],
  ])('%s: the error shows and nothing waits', async (_name, answer, openFails, text) => {
    if (openFails) openExternal.mockRejectedValueOnce(new Error('refused by the grant'));
    const { wrapper } = await mountForm(
      on('GET', '/oauth/providers', { status: 200, body: { google: true } }),
      on('POST', '/oauth/google/start', answer),
    );
    await wrapper.find('[data-provider="google"]').trigger('click');
    await flushPromises();
    expect(wrapper.find('[data-slot="form-error"]').text()).toBe(text);
    expect(wrapper.find('[data-provider="google"]').attributes('disabled')).toBeUndefined();
    mailStore.accounts = [{ id: 'late' }];
    await flushPromises();
    expect(events).toEqual([]);
  });
});

describe('the form itself', () => {
  it('focuses the address first, and Cancel only tells the host', async () => {
    const { wrapper } = await mountForm();
    expect(document.activeElement).toBe(wrapper.find('[data-field="email"]').element);
    await wrapper.find('[data-action="cancel"]').trigger('click');
    expect(events).toEqual(['cancel']);
  });

  it('typing in the address field drops the detection result', async () => {
    const { wrapper, requests } = await mountForm(on('POST', '/mail/autoconfig', { status: 200, body: gmail }));
    await type(wrapper, { email: 'anna@gmail.com', password: 'secret' });
    await submit(wrapper);
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    await type(wrapper, { email: 'anna@googlemail.com' });
    await wrapper.find('[data-action="toggle-manual"]').trigger('click');
    expect(wrapper.find('[data-slot="detected"]').exists()).toBe(false);
    await submit(wrapper);
    expect(requests.filter((r) => r.path === '/mail/autoconfig')).toHaveLength(2);
  });
});
