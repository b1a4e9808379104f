import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VueWrapper } from '@vue/test-utils';
import AccountTab from '@/components/settings/AccountTab.vue';
import DevicesTab from '@/components/settings/DevicesTab.vue';
import { useAccountProfile } from '@/composables/settings/useAccountProfile';
import { usePasswordChange } from '@/composables/settings/usePasswordChange';
import { useSessionsList } from '@/composables/settings/useSessionsList';
import { clearStubs, deferred, errorToasts, fakeService, flush, mountIn, on, session, signedIn } from './setup';

let wrapper: VueWrapper | null = null;

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  clearStubs();
});

const phone = { id: 's2', deviceName: 'iPhone', platform: 'ios', lastSeenAt: '2026-01-01T00:00:00Z' };
const browser = { id: 's3', deviceName: 'Chrome on Mac', platform: 'web', lastSeenAt: '2026-01-01T00:00:00Z' };

describe('devices', () => {
  it('only the answer of the latest load is shown', async () => {
    signedIn();
    const first = deferred();
    const second = deferred();
    const answers = [first.promise, second.promise];
    fakeService(on('GET', '/me/sessions', () => answers.shift()!));
    const devices = useSessionsList();
    const older = devices.load();
    const newer = devices.load();
    second.release({ status: 200, body: [{ ...session, current: true }, phone] });
    await newer;
    first.release({ status: 200, body: [{ ...session, current: true }, browser] });
    await older;
    expect(devices.otherDevices.value.map((entry) => entry.id)).toEqual(['s2']);
    expect(devices.loading.value).toBe(false);
  });

  it("without a current entry the session store's session is this device and is left out of the others", async () => {
    const { auth } = signedIn();
    auth.session = { ...session };
    fakeService(on('GET', '/me/sessions', { status: 200, body: [phone, { ...session }, browser] }));
    const devices = useSessionsList();
    await devices.load();
    expect(devices.currentDevice.value?.id).toBe('s1');
    expect(devices.otherDevices.value.map((entry) => entry.id)).toEqual(['s2', 's3']);
    wrapper = mountIn(DevicesTab, { devices });
    expect(wrapper.findAll('[data-device-kind]').map((mark) => mark.attributes('data-device-kind'))).toEqual([
      'desktop',
      'phone',
      'web',
    ]);
  });

  it('a failed load shows the error with Retry; a failed sign-out keeps the session listed', async () => {
    signedIn();
    let fail = true;
    fakeService(
      on('GET', '/me/sessions', () => (fail ? { status: 500, body: {} } : { status: 200, body: [phone] })),
      on('DELETE', '/me/sessions/s2', { status: 500, body: { error: { code: 'x', message: 'Cannot sign out' } } }),
    );
    const devices = useSessionsList();
    await devices.load();
    wrapper = mountIn(DevicesTab, { devices });
    await flush();
    expect(wrapper.text()).toContain('Could not load devices.');
    fail = false;
    await wrapper.get('button').trigger('click');
    await flush();
    expect(devices.error.value).toBe('');
    await devices.revoke('s2');
    expect(devices.otherDevices.value.map((entry) => entry.id)).toEqual(['s2']);
    expect(errorToasts()).toEqual(['Cannot sign out']);
  });
});

describe('account tab', () => {
  it('the mismatch line shows only after the confirmation was left once or a submit was tried', async () => {
    signedIn();
    const { requests } = fakeService();
    const password = usePasswordChange();
    const profile = useAccountProfile({ resetMail: vi.fn(), leave: vi.fn() });
    wrapper = mountIn(AccountTab, { profile, password });
    password.next.value = 'new-password-1';
    password.confirmation.value = 'new-password-2';
    await flush();
    expect(wrapper.text()).not.toContain('Passwords do not match.');
    await wrapper.get('input[name="confirmPassword"]').trigger('blur');
    expect(wrapper.text()).toContain('Passwords do not match.');
    expect(wrapper.get('input[name="confirmPassword"]').attributes('aria-invalid')).toBe('true');

    password.mismatchShown.value = false;
    await password.submit();
    await flush();
    expect(wrapper.text()).toContain('Passwords do not match.');
    expect(requests).toEqual([]);
  });

  it.each([
    ['a known code', 'weak_password', 'Use at least 8 characters.'],
    ['an unknown code', 'odd_failure', 'Server says no'],
  ])('a refused password change with %s shows its text and keeps the fields', async (_name, code, text) => {
    signedIn();
    fakeService(on('POST', '/me/password', { status: 400, body: { error: { code, message: 'Server says no' } } }));
    const password = usePasswordChange();
    password.current.value = 'old';
    password.next.value = 'new-password-1';
    password.confirmation.value = 'new-password-1';
    await password.submit();
    expect(password.status.value).toBe(text);
    expect(password.current.value).toBe('old');
  });

  it('a second submit while one runs is ignored; success clears the fields', async () => {
    signedIn();
    const answer = deferred();
    const { requests } = fakeService(on('POST', '/me/password', answer.promise));
    const password = usePasswordChange();
    password.current.value = 'old';
    password.next.value = 'new-password-1';
    password.confirmation.value = 'new-password-1';
    const first = password.submit();
    void password.submit();
    answer.release({ status: 204 });
    await first;
    expect(requests).toHaveLength(1);
    expect([password.current.value, password.next.value, password.confirmation.value]).toEqual(['', '', '']);
    expect(password.status.value).toBe('Password updated');
  });

  it.each([
    ['wrong password', 'invalid_credentials', 'Wrong email or password.', false],
    ['another refusal', 'server_error', 'Something broke', false],
    ['success', null, '', true],
  ])('deleting the account: %s', async (_name, code, error, left) => {
    const { auth } = signedIn();
    fakeService(
      on('DELETE', '/me', code === null ? { status: 204 } : { status: 400, body: { error: { code, message: 'Something broke' } } }),
    );
    const resetMail = vi.fn();
    const leave = vi.fn();
    const profile = useAccountProfile({ resetMail, leave });
    profile.deletionPassword.value = 'pw';
    await profile.deleteAccount();
    expect(profile.deletionError.value).toBe(error);
    expect(auth.user === null).toBe(left);
    expect(leave).toHaveBeenCalledTimes(left ? 1 : 0);
    expect(resetMail).toHaveBeenCalledTimes(left ? 1 : 0);
  });

  it('the name is sent trimmed, even when unchanged', async () => {
    signedIn();
    const { requests } = fakeService(on('PATCH', '/me', (request) => ({ status: 200, body: { id: 'u1', email: 'a@b.c', displayName: (request.body as { displayName: string }).displayName, emailVerified: true, isAdmin: false, settings: {} } })));
    const profile = useAccountProfile({ resetMail: vi.fn(), leave: vi.fn() });
    profile.nameDraft.value = ' Anna ';
    await profile.saveName();
    profile.nameDraft.value = 'Anna';
    await profile.saveName();
    expect(requests.map((request) => request.body)).toEqual([{ displayName: 'Anna' }, { displayName: 'Anna' }]);
  });

  it.each([
    [true, true],
    [false, false],
  ])('an administrator (%s) finds the console entry: %s', (isAdmin, shown) => {
    const { auth } = signedIn();
    auth.user = { ...auth.user!, isAdmin };
    fakeService();
    wrapper = mountIn(AccountTab, {
      profile: useAccountProfile({ resetMail: vi.fn(), leave: vi.fn() }),
      password: usePasswordChange(),
    });
    expect(wrapper.find('[data-action="admin"]').exists()).toBe(shown);
  });
});
