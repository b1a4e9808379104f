import { mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { mailApi, type Address } from '@/api';
import RecipientInput from '@/components/composer/RecipientInput.vue';
import { ann, bob, carol } from '../../composer/fixtures';

let wrapper: VueWrapper | undefined;

function render(initial: Address[] = []) {
  const model = { value: initial };
  wrapper = mount(RecipientInput, {
    attachTo: document.body,
    props: {
      modelValue: initial,
      placeholder: 'Name or email',
      'onUpdate:modelValue': (next: Address[]) => {
        model.value = next;
        void wrapper!.setProps({ modelValue: next });
      },
    },
  });
  const input = wrapper.get('input');
  return { model, input };
}

async function type(input: ReturnType<typeof render>['input'], text: string) {
  await input.setValue(text);
}

async function key(input: ReturnType<typeof render>['input'], name: string) {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  input.element.dispatchEvent(event);
  await nextTick();
  return event;
}

function paste(input: ReturnType<typeof render>['input'], text: string) {
  const event = new Event('paste', { bubbles: true, cancelable: true }) as ClipboardEvent;
  Object.defineProperty(event, 'clipboardData', { value: { getData: (type: string) => (type === 'text/plain' ? text : '') } });
  input.element.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers();
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function withSuggestions(contacts: Address[], initial: Address[] = []) {
  const lookup = vi.spyOn(mailApi, 'contacts').mockResolvedValue(contacts);
  const view = render(initial);
  await type(view.input, 'ca');
  await vi.advanceTimersByTimeAsync(120);
  await nextTick();
  return { ...view, lookup };
}

describe('RecipientInput', () => {
  it('a valid address and "," becomes a chip at once', async () => {
    const { model, input } = render();
    await type(input, 'ann@example.com');
    const event = await key(input, ',');
    expect(event.defaultPrevented).toBe(true);
    expect(model.value).toEqual([{ name: '', email: 'ann@example.com' }]);
    expect(input.element.value).toBe('');
  });

  it.each([',', ';', 'Enter'])('an invalid text and %j stays, the key not typed', async (name) => {
    const { model, input } = render();
    await type(input, 'ann@');
    const event = await key(input, name);
    expect(event.defaultPrevented).toBe(true);
    expect(model.value).toEqual([]);
    expect(input.element.value).toBe('ann@');
  });

  it.each([
    ['a separator', 'ann@example.com, bob@exmple,', null, [{ name: '', email: 'ann@example.com' }], 'bob@exmple'],
    ['Enter', 'x@y.org; nope; z@w.org', 'Enter', [{ name: '', email: 'x@y.org' }, { name: '', email: 'z@w.org' }], 'nope'],
    ['leaving the field', 'ann@example.com, bob@', 'blur', [{ name: '', email: 'ann@example.com' }], 'bob@'],
  ])('committing by %s keeps the parts that are no address in the field', async (_name, text, how, chips, left) => {
    const { model, input } = render();
    await type(input, text);
    if (how === 'Enter') await key(input, 'Enter');
    if (how === 'blur') await input.trigger('blur');
    expect(model.value).toEqual(chips);
    expect(input.element.value).toBe(left);
    expect((wrapper!.vm as unknown as { pending(): string }).pending()).toBe(left);
  });

  it('Tab with an invalid text moves on', async () => {
    const { input } = render();
    await type(input, 'nobody');
    expect((await key(input, 'Tab')).defaultPrevented).toBe(false);
  });

  it('typed text ending in a separator commits', async () => {
    const { model, input } = render();
    await type(input, 'Ann <ann@example.com>; ');
    expect(model.value).toEqual([ann]);
  });

  it('the same address typed twice in different case gives one chip', async () => {
    const { model, input } = render();
    await type(input, 'Bob@Example.com');
    await key(input, 'Enter');
    await type(input, 'bob@example.COM');
    await key(input, 'Enter');
    expect(model.value).toEqual([{ name: '', email: 'Bob@Example.com' }]);
  });

  it('pasting two addresses separated by ";" adds two chips', async () => {
    const { model, input } = render();
    const event = paste(input, 'ann@example.com; Carol <carol@example.com>');
    expect(event.defaultPrevented).toBe(true);
    expect(model.value).toEqual([{ name: '', email: 'ann@example.com' }, carol]);
  });

  it('pasting one bare address goes into the input as text', () => {
    const { model, input } = render();
    expect(paste(input, 'ann@example.com').defaultPrevented).toBe(false);
    expect(model.value).toEqual([]);
  });

  it('Backspace in an empty input removes the last chip', async () => {
    const { model, input } = render([ann, bob]);
    await key(input, 'Backspace');
    expect(model.value).toEqual([ann]);
  });

  it('losing the focus commits the typed text', async () => {
    const { model, input } = render();
    await type(input, 'bob@example.com');
    await input.trigger('blur');
    expect(model.value).toEqual([bob]);
  });

  it('suggests contacts that are not chips yet, and "," picks the highlighted one', async () => {
    const { model, input, lookup } = await withSuggestions([ann, carol], [ann]);
    expect(lookup).toHaveBeenCalledWith('ca', 8);
    const options = wrapper!.findAll('[role="option"]');
    expect(options.map((option) => option.text())).toEqual(['Carolcarol@example.com']);
    expect((await key(input, ',')).defaultPrevented).toBe(true);
    expect(model.value).toEqual([ann, carol]);
    expect(wrapper!.find('[role="listbox"]').exists()).toBe(false);
  });

  it('arrows move the highlight with wrapping', async () => {
    const { model, input } = await withSuggestions([ann, bob, carol]);
    await key(input, 'ArrowUp');
    await key(input, 'Enter');
    expect(model.value).toEqual([carol]);
  });

  it('Escape with suggestions open closes only the list', async () => {
    const { input } = await withSuggestions([carol]);
    const dialogHeard = vi.fn();
    window.addEventListener('keydown', dialogHeard);
    const event = await key(input, 'Escape');
    window.removeEventListener('keydown', dialogHeard);
    expect(dialogHeard).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
    expect(wrapper!.find('[role="listbox"]').exists()).toBe(false);
    expect(input.element.value).toBe('ca');
  });

  it('an answer that arrives after newer typing is dropped', async () => {
    let answer!: (contacts: Address[]) => void;
    vi.spyOn(mailApi, 'contacts').mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const { input } = render();
    await type(input, 'ca');
    await vi.advanceTimersByTimeAsync(120);
    await type(input, 'car');
    answer([carol]);
    await nextTick();
    await nextTick();
    expect(wrapper!.find('[role="listbox"]').exists()).toBe(false);
  });

  it('the remove button removes its chip', async () => {
    const { model } = render([ann, bob]);
    await wrapper!.get(`button[aria-label="Remove ${ann.email}"]`).trigger('click');
    expect(model.value).toEqual([bob]);
  });
});
