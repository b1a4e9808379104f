import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { FieldLabel } from '@/components/ui/field-label';
import { Input } from '@/components/ui/input';
import { Switch } from '@/components/ui/switch';
import { Textarea } from '@/components/ui/textarea';

describe.each([
  ['Input', Input, 'input'],
  ['Textarea', Textarea, 'textarea'],
] as const)('%s', (_name, component, tag) => {
  it('binds both ways to a model', async () => {
    const model = ref('first');
    const Host = defineComponent(() => () =>
      h(component, { modelValue: model.value, 'onUpdate:modelValue': (value: string | number) => (model.value = String(value)) }),
    );
    const wrapper = mount(Host);
    const field = wrapper.find(tag);
    expect((field.element as HTMLInputElement).value).toBe('first');

    await field.setValue('typed');
    expect(model.value).toBe('typed');

    model.value = 'from outside';
    await nextTick();
    expect((field.element as HTMLInputElement).value).toBe('from outside');
  });

  it('works without a model, starting from defaultValue', async () => {
    const wrapper = mount(component, { props: { defaultValue: 'start' } });
    const field = wrapper.find(tag);
    expect((field.element as HTMLInputElement).value).toBe('start');
    await field.setValue('changed');
    expect((field.element as HTMLInputElement).value).toBe('changed');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual(['changed']);
  });

  it('marks its slot, passes attributes on and lets caller classes win', () => {
    const wrapper = mount(component, {
      props: { class: 'rounded-lg' },
      attrs: { placeholder: 'Name', autocomplete: 'name' },
    });
    const element = wrapper.element as HTMLElement;
    expect(element.tagName.toLowerCase()).toBe(tag);
    expect(element.dataset.slot).toBe(tag);
    expect(element.getAttribute('placeholder')).toBe('Name');
    expect(element.getAttribute('autocomplete')).toBe('name');
    expect(element.className.split(' ')).toContain('rounded-lg');
    expect(element.className.split(' ')).not.toContain('rounded-md');
  });
});

describe('FieldLabel', () => {
  it.each([
    ['only the error when both are given', { hint: 'At least 8 characters', error: 'Too short' }, 'Too short', 'error'],
    ['the hint without an error', { hint: 'At least 8 characters' }, 'At least 8 characters', 'hint'],
    ['the hint when the error is empty', { hint: 'At least 8 characters', error: '' }, 'At least 8 characters', 'hint'],
    ['nothing below the control without either', {}, null, null],
  ])('shows %s', (_name, props, shownText, shownKind) => {
    const wrapper = mount(FieldLabel, { props: { label: 'Password', ...props }, slots: { default: '<input id="pw" />' } });
    const below = wrapper.findAll('[data-slot="field-label-error"], [data-slot="field-label-hint"]');
    if (shownText === null) {
      expect(below).toHaveLength(0);
    } else {
      expect(below).toHaveLength(1);
      expect(below[0]?.text()).toBe(shownText);
      expect(below[0]?.attributes('data-slot')).toBe(`field-label-${shownKind}`);
    }
  });

  it('is a label holding the caption and the control, in that order', () => {
    const wrapper = mount(FieldLabel, { props: { label: 'E-mail' }, slots: { default: '<input id="mail" />' } });
    const root = wrapper.element as HTMLElement;
    expect(root.tagName).toBe('LABEL');
    expect(root.children[0]?.textContent).toBe('E-mail');
    expect(root.children[1]?.tagName).toBe('INPUT');
  });
});

describe('Switch', () => {
  it('marks track and thumb and reports the new state', async () => {
    const wrapper = mount(Switch, { props: { modelValue: false } });
    const track = wrapper.get('[data-slot="switch"]');
    expect(track.find('[data-slot="switch-thumb"]').exists()).toBe(true);
    expect(track.attributes('data-state')).toBe('unchecked');

    await track.trigger('click');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([true]);
  });

  it('keeps its own state from defaultValue and gives the checked look', async () => {
    const wrapper = mount(Switch, { props: { defaultValue: true } });
    const track = wrapper.get('[data-slot="switch"]');
    expect(track.attributes('data-state')).toBe('checked');
    expect(track.classes()).toContain('data-[state=checked]:bg-brand');
    await track.trigger('click');
    expect(track.attributes('data-state')).toBe('unchecked');
  });

  it('ignores clicks while disabled', async () => {
    const wrapper = mount(Switch, { props: { modelValue: false, disabled: true } });
    await wrapper.get('[data-slot="switch"]').trigger('click');
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
  });

  it('uses the true and false values it is given', async () => {
    const wrapper = mount(Switch, { props: { modelValue: 'off', trueValue: 'on', falseValue: 'off' } });
    await wrapper.get('[data-slot="switch"]').trigger('click');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual(['on']);
  });
});
