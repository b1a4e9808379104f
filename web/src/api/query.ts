// Query strings the client builds itself: form-encoded, keys in the order given,
// a key without a value left out entirely (never sent as "0" or empty).

export type QueryValue = string | number | boolean | null | undefined;

/** Form-encodes the entries that carry a value; `true` becomes "1", a space "+". */
export function formQuery(entries: [string, QueryValue][]): string {
  const params = new URLSearchParams();
  for (const [key, value] of entries) {
    if (value === undefined || value === null || value === false || value === '') continue;
    params.append(key, value === true ? '1' : String(value));
  }
  return params.toString();
}
