// The reader going from one conversation to another in a long session: each
// conversation gets its own view, so the full copies loaded for the last one
// are let go with it instead of piling up.
import { flushPromises, mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { h, nextTick } from 'vue';
import type { Message } from '@/api';
import { TooltipProvider } from '@/components/ui/tooltip';
import MessageView from '@/components/reader/MessageView.vue';
import { setLocale } from '@/i18n';
import { useMailStore } from '@/stores/mail';
import { full } from '../../stores/mail/harness';

beforeEach(() => {
  setActivePinia(createPinia());
  setLocale('en');
});

function conversation(threadId: string, ids: string[]): Message[] {
  return ids.map((id) => full(id, { threadId, seen: true, subject: threadId }));
}

describe('going from one conversation to another', () => {
  it('starts each conversation afresh: coming back to one loads its copies again', async () => {
    const mail = useMailStore();
    const loadFull = vi.fn(async (id: string) => full(id));
    mail.loadFull = loadFull;
    const first = conversation('tA', ['a1', 'a2']);
    const second = conversation('tB', ['b1', 'b2']);
    const show = async (messages: Message[]) => {
      mail.openThread = messages;
      mail.openMessage = messages.at(-1)!;
      await nextTick();
      await flushPromises();
    };

    const wrapper = mount(TooltipProvider, {
      slots: { default: () => h(MessageView) },
      global: { stubs: { MessageBody: true } },
      attachTo: document.body,
    });
    await show(first);
    expect(loadFull.mock.calls.map(([id]) => id)).toEqual(['a2']);
    await show(second);
    await show(first);
    // A view that had kept the first conversation's copies would not ask again.
    expect(loadFull.mock.calls.map(([id]) => id)).toEqual(['a2', 'b2', 'a2']);
    wrapper.unmount();
  });
});
