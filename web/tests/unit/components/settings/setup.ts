// Settings components on a fresh page: a signed-in user, a fake service and the toasts.
import { vi } from 'vitest';
import { h, type Component } from 'vue';
import { mount } from '@vue/test-utils';
import { TooltipProvider } from 'reka-ui';
import { createPinia, setActivePinia } from 'pinia';
import type { Account, UserSettings } from '@/api';
import { api } from '@/api';
import { useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { user } from '../../stores/harness';

export { deferred, fakeService, on, session, user } from '../../stores/harness';

export function signedIn(settings: UserSettings = {}) {
  localStorage.clear();
  setActivePinia(createPinia());
  api.setToken('token-1');
  const auth = useAuthStore();
  auth.user = user({}, settings);
  auth.applySettings(settings);
  return { auth, ui: useUiStore() };
}

export function errorToasts(): string[] {
  return useUiStore()
    .toasts.filter((toast) => toast.kind === 'error')
    .map((toast) => toast.text);
}

/** Mounts inside the providers the frame places once for the whole page. */
export function mountIn(component: Component, props: Record<string, unknown> | (() => Record<string, unknown>) = {}) {
  const current = typeof props === 'function' ? props : () => props;
  return mount({ render: () => h(TooltipProvider, () => h(component, current())) }, { attachTo: document.body });
}

export function account(overrides: Partial<Account> = {}): Account {
  return {
    id: 'acc-1',
    email: 'anna@gmail.test',
    displayName: 'Work',
    senderName: 'Anna',
    color: '',
    syncStatus: 'idle',
    syncError: '',
    pausedReason: null,
    lastSyncedAt: null,
    authType: 'oauth2',
    provider: 'gmail',
    ...overrides,
  };
}

export function refusal(message = 'Service refused') {
  return { status: 500, body: { error: { code: 'server_error', message } } };
}

export const flush = () => new Promise((settle) => setTimeout(settle, 0));

export function clearStubs() {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
}
