import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { PhTrash } from '@phosphor-icons/vue';
import { IconButton } from '@/components/ui/icon-button';
import { TooltipProvider } from '@/components/ui/tooltip';

let mounted: VueWrapper | undefined;

afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = '';
});

function mountButton(props: Record<string, unknown>, slots: Record<string, () => unknown> = {}) {
  mounted = mount(
    defineComponent(() => () => h(TooltipProvider, { delayDuration: 0 }, () => h(IconButton, { icon: PhTrash, ...props }, slots))),
    { attachTo: document.body },
  );
  return mounted;
}

async function tooltipText(wrapper: VueWrapper): Promise<string | null | undefined> {
  await wrapper.find('button').trigger('focus');
  await flushPromises();
  // The bubble repeats its text in a hidden copy for assistive technology: that copy is the one read.
  return document.body.querySelector('[data-slot="tooltip-content"] [role="tooltip"]')?.textContent?.trim();
}

describe('IconButton', () => {
  it('is one ghost button named by its label, with the attributes and listeners the caller gives it', async () => {
    const click = vi.fn();
    const mousedown = vi.fn();
    const wrapper = mountButton({ label: 'Delete', size: 'icon-xs', class: 'no-drag', disabled: false, onClick: click, onMousedown: mousedown });
    const buttons = wrapper.findAll('button');
    expect(buttons).toHaveLength(1);
    const button = buttons[0]!;
    expect(button.attributes('aria-label')).toBe('Delete');
    expect(button.attributes('data-variant')).toBe('ghost');
    expect(button.attributes('data-size')).toBe('icon-xs');
    expect(button.classes()).toContain('no-drag');
    expect(button.find('svg').attributes('aria-hidden')).toBe('true');
    await button.trigger('mousedown');
    await button.trigger('click');
    expect(mousedown).toHaveBeenCalledOnce();
    expect(click).toHaveBeenCalledOnce();
    expect(click.mock.calls[0]?.[0]).toBeInstanceOf(MouseEvent);
  });

  it('is the small icon size unless told otherwise, and passes disabled on', () => {
    const button = mountButton({ label: 'Delete', disabled: true }).find('button');
    expect(button.attributes('data-size')).toBe('icon-sm');
    expect(button.attributes('disabled')).toBeDefined();
  });

  it.each<[string, Record<string, unknown>, Record<string, () => unknown>, string]>([
    ['the label', { label: 'Delete' }, {}, 'Delete'],
    ['the tooltip text', { label: 'Delete', tooltip: 'Delete (#)' }, {}, 'Delete (#)'],
    ['the tooltip slot', { label: 'Bold', tooltip: 'unused' }, { tooltip: () => 'Bold Ctrl+B' }, 'Bold Ctrl+B'],
  ])('shows %s in its tooltip', async (_name, props, slots, text) => {
    const wrapper = mountButton(props, slots);
    expect(document.body.querySelector('[data-slot="tooltip-content"]')).toBeNull();
    expect(await tooltipText(wrapper)).toBe(text);
  });

  it('gives the tooltip its class', async () => {
    const wrapper = mountButton({ label: 'Paused', tooltip: 'A long reason', tooltipClass: 'max-w-64' });
    await tooltipText(wrapper);
    expect(document.body.querySelector('[data-slot="tooltip-content"]')?.classList).toContain('max-w-64');
  });

  it('draws one outlined icon unless it shows a state', () => {
    const svgs = mountButton({ label: 'Delete' }).findAll('svg');
    expect(svgs).toHaveLength(1);
    expect(svgs[0]!.find('path').attributes('d')).toBe(mount(PhTrash).find('path').attributes('d'));
  });

  it('shows a state by hiding one of its two drawn weights, so switching replaces no element', async () => {
    const filled = ref(false);
    mounted = mount(
      defineComponent(
        () => () =>
          h(TooltipProvider, () => h(IconButton, { icon: PhTrash, label: 'Flag', filled: filled.value, iconClass: 'text-flag' })),
      ),
      { attachTo: document.body },
    );
    const drawn = mounted.findAll('svg');
    const path = (weight: 'regular' | 'fill') => mount(PhTrash, { props: { weight } }).find('path').attributes('d');
    expect(drawn.map((svg) => svg.find('path').attributes('d'))).toEqual([path('regular'), path('fill')]);
    expect(path('regular')).not.toBe(path('fill'));
    expect(drawn.every((svg) => svg.classes('text-flag'))).toBe(true);
    expect(mounted.find('[data-slot="icon-states"]').attributes('aria-hidden')).toBe('true');
    const hidden = () => mounted!.findAll('svg').map((svg) => svg.classes('invisible'));
    expect(hidden()).toEqual([false, true]);

    filled.value = true;
    await nextTick();
    expect(hidden()).toEqual([true, false]);
    const after = mounted.findAll('svg');
    expect(after).toHaveLength(2);
    expect(after.every((svg, n) => svg.element === drawn[n]!.element)).toBe(true);
  });
});
