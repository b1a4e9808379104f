/** The text a failure shows: the error's message, else its text form (a rejected string is its own text). */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
