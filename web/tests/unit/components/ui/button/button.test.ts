import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { h } from 'vue';
import { Button, type ButtonSize, type ButtonVariant } from '@/components/ui/button';

const variants: ButtonVariant[] = ['default', 'destructive', 'outline', 'secondary', 'ghost', 'link'];

describe('Button', () => {
  it('renders a button marked with its slot, variant and size by default', () => {
    const wrapper = mount(Button, { slots: { default: 'Save' } });
    const element = wrapper.element as HTMLElement;
    expect(element.tagName).toBe('BUTTON');
    expect(element.dataset).toMatchObject({ slot: 'button', variant: 'default', size: 'default' });
    expect(element.textContent).toBe('Save');
    expect(element.className).toContain('bg-primary');
    expect(element.className).toContain('h-9');
  });

  it.each(variants)('marks the variant %s and uses its classes', (variant) => {
    const element = mount(Button, { props: { variant } }).element as HTMLElement;
    expect(element.dataset.variant).toBe(variant);
    const marker: Record<ButtonVariant, string> = {
      default: 'bg-primary',
      destructive: 'bg-destructive',
      outline: 'bg-background',
      secondary: 'bg-secondary',
      ghost: 'hover:bg-accent',
      link: 'text-brand-ink',
    };
    expect(element.className.split(' ')).toContain(marker[variant]);
  });

  it.each<[ButtonSize, string]>([
    ['default', 'h-9'],
    ['xs', 'h-6'],
    ['sm', 'h-8'],
    ['lg', 'h-10'],
    ['icon', 'size-9'],
    ['icon-xs', 'size-6'],
    ['icon-sm', 'size-8'],
    ['icon-lg', 'size-10'],
  ])('marks the size %s and uses %s', (size, marker) => {
    const element = mount(Button, { props: { size } }).element as HTMLElement;
    expect(element.dataset.size).toBe(size);
    expect(element.className.split(' ')).toContain(marker);
  });

  it.each([
    ['rounded-lg', 'rounded-md', 'rounded-lg'],
    ['px-8', 'px-4', 'px-8'],
    ['bg-destructive', 'bg-primary', 'bg-destructive'],
  ])("lets the caller's %s win over the component's %s", (callerClass, componentClass, kept) => {
    const classes = (mount(Button, { props: { class: callerClass } }).element as HTMLElement).className.split(' ');
    expect(classes).toContain(kept);
    expect(classes).not.toContain(componentClass);
  });

  it('renders the element given by as', () => {
    const element = mount(Button, { props: { as: 'a' }, attrs: { href: '#/mail' } }).element as HTMLElement;
    expect(element.tagName).toBe('A');
    expect(element.getAttribute('href')).toBe('#/mail');
    expect(element.dataset.slot).toBe('button');
  });

  it('styles its single child with asChild instead of rendering a button', () => {
    const wrapper = mount(Button, {
      props: { asChild: true, variant: 'outline', size: 'sm' },
      slots: { default: () => h('a', { href: '#/x', class: 'underline' }, 'Go') },
    });
    const element = wrapper.element as HTMLElement;
    expect(element.tagName).toBe('A');
    expect(wrapper.find('button').exists()).toBe(false);
    expect(element.dataset).toMatchObject({ slot: 'button', variant: 'outline', size: 'sm' });
    expect(element.className.split(' ')).toEqual(expect.arrayContaining(['bg-background', 'h-8', 'underline']));
  });

  it('passes clicks and the disabled state through', async () => {
    const wrapper = mount(Button, { attrs: { disabled: true } });
    expect((wrapper.element as HTMLButtonElement).disabled).toBe(true);
    const enabled = mount(Button);
    await enabled.trigger('click');
    expect(enabled.emitted('click')).toHaveLength(1);
  });
});
