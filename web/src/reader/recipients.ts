import type { Address } from '@/api';
import { addressLabel } from '@/composables/useFormat';

/** The short form of a recipient list: labels, or a dash when there is nobody. */
export function recipientLabels(addresses: readonly Address[] | undefined): string {
  const labels = (addresses ?? []).map((address) => addressLabel(address));
  return labels.length === 0 ? '—' : labels.join(', ');
}

/** The full form: "Name <address>" for a named recipient, else the address. */
export function recipientDetail(addresses: readonly Address[] | undefined): string {
  return (addresses ?? [])
    .map((address) => (address.name.trim() !== '' ? `${address.name} <${address.email}>` : address.email))
    .join(', ');
}
