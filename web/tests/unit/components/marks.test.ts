import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import BrandMark from '@/components/BrandMark.vue';
import { AvatarInitials } from '@/components/ui/avatar-initials';
import { Spinner } from '@/components/ui/spinner';
import { avatarColor, initialsOf } from '@/composables/useFormat';
import { brand } from '@/platform';

describe('BrandMark', () => {
  it.each([
    [28, 6],
    [40, 9],
    [64, 14],
    [96, 21],
  ])('rounds a %i px icon to %i px corners', (size, radius) => {
    const icon = mount(BrandMark, { props: { size } }).get('img');
    expect(icon.element.style.borderRadius).toBe(`${radius}px`);
    expect(icon.element.style.width).toBe(`${size}px`);
    expect(icon.element.style.height).toBe(`${size}px`);
  });

  it('defaults to 28 px with the icon and the name', () => {
    const wrapper = mount(BrandMark);
    const icon = wrapper.get('img');
    expect(icon.element.style.width).toBe('28px');
    expect(icon.attributes('alt')).toBe(brand.name);
    expect(icon.attributes('draggable')).toBe('false');
    expect(icon.attributes('src')).toMatch(/brand-mark.*\.png/);
    expect(wrapper.get('[data-slot="brand-mark-name"]').text()).toBe(brand.name);
    expect(wrapper.get('[data-slot="brand-mark-name"]').classes()).toContain('brand-wordmark');
  });

  it.each<[{ showName?: boolean; showIcon?: boolean }, boolean, boolean]>([
    [{ showName: false }, true, false],
    [{ showIcon: false }, false, true],
  ])('with %o shows icon %s and name %s', (props, icon, name) => {
    const wrapper = mount(BrandMark, { props });
    expect(wrapper.find('img').exists()).toBe(icon);
    expect(wrapper.find('[data-slot="brand-mark-name"]').exists()).toBe(name);
  });
});

describe('AvatarInitials', () => {
  const colourOf = (email: string, props: Record<string, unknown> = {}) =>
    (mount(AvatarInitials, { props: { email, ...props } }).element as HTMLElement).style.getPropertyValue('--avatar-color');

  it('gives one colour to one address however it is written', () => {
    expect(colourOf('Anna.Berg@Example.COM')).toBe(colourOf('anna.berg@example.com'));
    expect(colourOf('anna.berg@example.com')).toBe(avatarColor('anna.berg@example.com'));
    expect(colourOf('anna.berg@example.com')).not.toBe(colourOf('otto@example.com'));
  });

  it('takes a given colour over the computed one', () => {
    expect(colourOf('anna@example.com', { color: '#f28a2c' })).toBe('#f28a2c');
  });

  it('shows the initials of the name when there is one', () => {
    expect(mount(AvatarInitials, { props: { email: 'anna@example.com', name: 'Anna Berg' } }).text()).toBe('AB');
  });

  // The address stands in exactly as the formatter spells an address.
  it.each([
    ['an empty name', { email: 'john.doe@example.com', name: '' }],
    ['no name', { email: 'otto@example.com' }],
  ])('shows initials of the address for %s', (_case, props) => {
    expect(mount(AvatarInitials, { props }).text()).toBe(initialsOf(props.email));
  });

  it.each([
    ['sm', 'size-6'],
    ['md', 'size-8'],
    ['lg', 'size-10'],
  ] as const)('size %s is %s and lets caller classes win', (size, sizeClass) => {
    const element = mount(AvatarInitials, { props: { email: 'a@b.c', size, class: 'rounded-md' } }).element as HTMLElement;
    expect(element.dataset.size).toBe(size);
    expect(element.className.split(' ')).toContain(sizeClass);
    expect(element.className.split(' ')).toContain('rounded-md');
    expect(element.className.split(' ')).not.toContain('rounded-full');
  });

  it('mixes 17 % of its colour into the page background', () => {
    const element = mount(AvatarInitials, { props: { email: 'a@b.c' } }).element as HTMLElement;
    expect(element.className).toContain('bg-[color-mix(in_srgb,var(--avatar-color)_17%,var(--background))]');
  });
});

describe('Spinner', () => {
  it('turns endlessly and takes the caller size', () => {
    const element = mount(Spinner, { props: { class: 'size-5' } }).element as SVGElement;
    expect(element.tagName.toLowerCase()).toBe('svg');
    expect(element.getAttribute('data-slot')).toBe('spinner');
    expect(element.getAttribute('class')?.split(' ')).toEqual(expect.arrayContaining(['animate-spin', 'size-5']));
  });
});
