import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu';
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '@/components/ui/tooltip';

let mounted: VueWrapper | undefined;

afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = '';
});

function mountInBody(component: ReturnType<typeof defineComponent>) {
  mounted = mount(component, { attachTo: document.body });
  return mounted;
}

function byslot(name: string): HTMLElement | null {
  return document.body.querySelector<HTMLElement>(`[data-slot="${name}"]`);
}

function dialogHost(contentProps: Record<string, unknown>, open = ref(true)) {
  return defineComponent(() => () =>
    h(
      Dialog,
      { open: open.value, 'onUpdate:open': (value: boolean) => (open.value = value) },
      {
        default: () =>
          h(DialogContent, contentProps, {
            default: () => [h(DialogTitle, null, () => 'Move'), h(DialogDescription, null, () => 'Pick a folder')],
          }),
      },
    ),
  );
}

describe('DialogContent', () => {
  it('renders overlay, viewport and panel with title and description', async () => {
    mountInBody(dialogHost({}));
    await flushPromises();
    const overlay = byslot('dialog-overlay');
    const viewport = byslot('dialog-viewport');
    const panel = byslot('dialog-content');
    expect(overlay?.className).toContain('bg-black/30');
    expect(viewport?.classList.contains('app-dialog-viewport')).toBe(true);
    expect(viewport?.hasAttribute('data-mobile-fullscreen')).toBe(false);
    expect(panel?.parentElement).toBe(viewport);
    expect(panel?.classList.contains('app-dialog')).toBe(true);
    expect(panel?.getAttribute('role')).toBe('dialog');
    const title = byslot('dialog-title');
    const description = byslot('dialog-description');
    expect(title?.textContent).toBe('Move');
    expect(panel?.getAttribute('aria-labelledby')).toBe(title?.id);
    expect(panel?.getAttribute('aria-describedby')).toBe(description?.id);
  });

  it('marks the viewport for mobileFullscreen, adds overlay classes and gives attributes to the panel', async () => {
    mountInBody(dialogHost({ mobileFullscreen: true, overlayClass: 'bg-black/60', class: 'rounded-lg p-0', id: 'compose' }));
    await flushPromises();
    expect(byslot('dialog-viewport')?.hasAttribute('data-mobile-fullscreen')).toBe(true);
    const overlay = byslot('dialog-overlay')?.className.split(' ') ?? [];
    expect(overlay).toContain('bg-black/60');
    expect(overlay).not.toContain('bg-black/30');
    const panel = byslot('dialog-content');
    expect(panel?.id).toBe('compose');
    expect(panel?.className.split(' ')).toEqual(expect.arrayContaining(['rounded-lg', 'p-0']));
    expect(panel?.className.split(' ')).not.toContain('rounded-xl');
    expect(panel?.className.split(' ')).not.toContain('p-6');
  });

  it('closes on Escape through the bound open state and reports the key', async () => {
    const open = ref(true);
    const escapes: KeyboardEvent[] = [];
    mountInBody(dialogHost({ onEscapeKeyDown: (event: KeyboardEvent) => escapes.push(event) }, open));
    await flushPromises();
    byslot('dialog-content')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await nextTick();
    expect(escapes).toHaveLength(1);
    expect(open.value).toBe(false);
  });

  it('renders nothing while closed', async () => {
    mountInBody(dialogHost({}, ref(false)));
    await flushPromises();
    expect(byslot('dialog-viewport')).toBeNull();
    expect(byslot('dialog-content')).toBeNull();
  });
});

describe('DropdownMenu', () => {
  it('opens its content in the page with items, variants and a separator', async () => {
    const selected: string[] = [];
    mountInBody(
      defineComponent(() => () =>
        h(DropdownMenu, { defaultOpen: true }, () => [
          h(DropdownMenuTrigger, null, () => 'Menu'),
          h(DropdownMenuContent, { class: 'min-w-48' }, () => [
            h(DropdownMenuItem, { onSelect: () => selected.push('settings') }, () => 'Settings'),
            h(DropdownMenuItem, { inset: true, disabled: true }, () => 'Later'),
            h(DropdownMenuSeparator),
            h(DropdownMenuItem, { variant: 'destructive', onSelect: () => selected.push('sign-out') }, () => 'Sign out'),
          ]),
        ]),
      ),
    );
    await flushPromises();
    const content = byslot('dropdown-menu-content');
    expect(content?.getAttribute('role')).toBe('menu');
    expect(content?.className.split(' ')).toContain('min-w-48');
    expect(content?.className.split(' ')).not.toContain('min-w-[8rem]');

    const items = [...document.body.querySelectorAll<HTMLElement>('[data-slot="dropdown-menu-item"]')];
    expect(items.map((item) => item.dataset.variant)).toEqual(['default', 'default', 'destructive']);
    expect(items[1]?.hasAttribute('data-inset')).toBe(true);
    expect(items[1]?.hasAttribute('data-disabled')).toBe(true);
    expect(items[0]?.hasAttribute('data-inset')).toBe(false);
    expect(items[2]?.className).toContain('text-destructive');
    expect(byslot('dropdown-menu-separator')?.getAttribute('role')).toBe('separator');

    items[2]?.click();
    await flushPromises();
    expect(selected).toEqual(['sign-out']);
  });
});

describe('Tooltip', () => {
  it('shows its bubble with an arrow when open', async () => {
    mountInBody(
      defineComponent(() => () =>
        h(TooltipProvider, null, () =>
          h(Tooltip, { defaultOpen: true }, () => [
            h(TooltipTrigger, null, () => 'Compose'),
            h(TooltipContent, { class: 'px-2' }, () => 'New message'),
          ]),
        ),
      ),
    );
    await flushPromises();
    const content = byslot('tooltip-content');
    expect(content?.textContent).toContain('New message');
    expect(content?.className.split(' ')).toEqual(expect.arrayContaining(['bg-foreground', 'text-background', 'px-2']));
    expect(content?.className.split(' ')).not.toContain('px-3');
    expect(byslot('tooltip-arrow')).not.toBeNull();
    expect(byslot('tooltip-trigger')?.getAttribute('data-state')).toMatch(/open/);
  });
});
