// The list's search field: shown on demand (the toolbar's button, the K
// shortcut), focused each time it is asked for, and shut with its text
// cleared.
import { ref } from 'vue';
import type { MailStore } from '@/stores/mail';

export function useListSearch(mail: MailStore) {
  const searchShown = ref(false);
  const field = ref<{ focus: () => void } | null>(null);

  function openSearch(): void {
    searchShown.value = true;
    requestAnimationFrame(() => field.value?.focus());
  }

  function closeSearch(): void {
    searchShown.value = false;
    if (mail.search !== '') mail.setSearch('');
  }

  function toggleSearch(): void {
    if (searchShown.value) closeSearch();
    else openSearch();
  }

  return { searchShown, field, openSearch, closeSearch, toggleSearch };
}
