// The list's search field: shown on demand (the toolbar's button, the K
// shortcut), focused each time it is asked for, and shut with its text
// cleared. Shutting it gives the focus back to where the search was opened
// from (the focused row, say), else to the given fallback (the search button).
import { nextTick, ref } from 'vue';
import { captureFocusReturn, focusIsLost, type FocusReturn } from '@/lib/focusReturn';
import type { MailStore } from '@/stores/mail';

export function useListSearch(mail: MailStore, fallback?: () => HTMLElement | null | undefined) {
  const searchShown = ref(false);
  const field = ref<{ focus: () => void } | null>(null);
  let focusReturn: FocusReturn | null = null;

  function openSearch(): void {
    if (!searchShown.value) focusReturn = captureFocusReturn({ fallback });
    searchShown.value = true;
    requestAnimationFrame(() => field.value?.focus());
  }

  function closeSearch(): void {
    searchShown.value = false;
    if (mail.search !== '') mail.setSearch('');
    const back = focusReturn;
    focusReturn = null;
    // The field is gone after the next render, and the focus with it.
    void nextTick(() => {
      if (back !== null && focusIsLost()) back.restore();
    });
  }

  function toggleSearch(): void {
    if (searchShown.value) closeSearch();
    else openSearch();
  }

  return { searchShown, field, openSearch, closeSearch, toggleSearch };
}
