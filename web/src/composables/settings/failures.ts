// The text a settings action shows when it fails.
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
