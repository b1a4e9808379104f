// The console's sections as an operator sees them, in a zone west of UTC.
import { flushPromises, mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.hoisted(() => {
  process.env.TZ = 'America/Los_Angeles';
});

import AdminOverview from '@/components/admin/AdminOverview.vue';
import AdminSync from '@/components/admin/AdminSync.vue';
import { setLocale } from '@/i18n';
import { deferred, fakeService, on } from '../../stores/harness';

beforeEach(() => {
  setActivePinia(createPinia());
  setLocale('en');
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the sign-up chart', () => {
  it('names its first and last bars by their UTC days, also where it is still the day before', async () => {
    // 02:00 UTC on 16 December is still 15 December in the evening in Los Angeles.
    vi.useFakeTimers({ now: new Date('2026-12-16T02:00:00Z'), toFake: ['Date'] });
    const record = {
      generatedAt: '2026-12-16T02:00:00Z',
      overview: {
        users: { total: 3, verified: 2, new30d: 1, active1d: 1, active7d: 2, active30d: 3 },
        accounts: { total: 2, running: 2, errors: 0, pausedByReason: {}, byProvider: { gmail: 2 } },
        storage: { databaseBytes: 1000, messages: 10, messagesBytes: 800, bodies: 10, bodiesBytes: 200 },
        signupsByDay: [{ day: '2026-12-16', count: 2 }],
      },
      funnel30d: {},
    };
    fakeService(on('GET', '/admin/overview', { status: 200, body: record }));
    const wrapper = mount(AdminOverview);
    await flushPromises();
    const bars = wrapper.findAll('[data-card="signups"] [title]').map((bar) => bar.attributes('title'));
    expect(bars.at(-1)).toBe('2026-12-16: 2');
    const labels = wrapper.find('[data-card="signups"]').text();
    expect(labels).toContain('Nov 17, 2026');
    expect(labels).toContain('Dec 16, 2026');
    expect(labels).not.toContain('Dec 15, 2026');
    wrapper.unmount();
  });
});

describe('the sync errors', () => {
  it('show that they are loading, not "Nothing yet", until the service answers', async () => {
    const answer = deferred();
    fakeService(on('GET', '/admin/sync/errors', () => answer.promise));
    const wrapper = mount(AdminSync);
    await flushPromises();
    expect(wrapper.text()).not.toContain('Nothing yet');
    expect(wrapper.find('[data-slot="loading"]').exists()).toBe(true);

    answer.release({ status: 200, body: { items: [] } });
    await flushPromises();
    expect(wrapper.text()).toContain('Nothing yet');
    expect(wrapper.find('[data-slot="loading"]').exists()).toBe(false);
    wrapper.unmount();
  });
});
