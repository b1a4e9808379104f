import { ref, shallowRef, type Ref } from 'vue';
import { errorText } from '@/lib/errors';
import { latestRequest } from '@/admin/latest';

/**
 * A console list that pages with "Load more": the first page replaces the rows,
 * later pages append; a page shorter than `pageSize` ends the list. A failure
 * keeps the rows and shows the message.
 */
export function usePagedRows<Row>(pageSize: number, fetchPage: (last: Row | undefined) => Promise<{ items: Row[] }>) {
  const rows: Ref<Row[]> = shallowRef([]);
  const loading = ref(false);
  const atEnd = ref(false);
  const error = ref('');
  const requests = latestRequest();

  async function fetchInto(append: boolean): Promise<void> {
    const ticket = requests.begin();
    loading.value = true;
    error.value = '';
    try {
      const { items } = await fetchPage(append ? rows.value.at(-1) : undefined);
      if (!requests.isCurrent(ticket)) return;
      rows.value = append ? [...rows.value, ...items] : items;
      atEnd.value = items.length < pageSize;
    } catch (failure) {
      if (requests.isCurrent(ticket)) error.value = errorText(failure);
    } finally {
      if (requests.isCurrent(ticket)) loading.value = false;
    }
  }

  return {
    rows,
    loading,
    atEnd,
    error,
    loadFirst: () => fetchInto(false),
    loadMore: () => fetchInto(true),
  };
}
