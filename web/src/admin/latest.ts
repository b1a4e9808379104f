// Overlapping loads of one view: only the answer to the newest request is
// shown. Without it a slow answer for an older search text would overwrite the
// results of the text the user typed since.
export interface LatestRequest {
  /** Starts a request and answers its ticket. */
  begin(): number;
  isCurrent(ticket: number): boolean;
}

export function latestRequest(): LatestRequest {
  let newest = 0;
  return {
    begin: () => (newest += 1),
    isCurrent: (ticket) => ticket === newest,
  };
}
