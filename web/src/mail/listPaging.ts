// Infinite scrolling of the message list. The intersection observer reports
// only changes, so a sentinel that never leaves its range (a short page, or a
// page that failed) would never ask again; after every finished load the
// pager looks for itself and asks for the next page while the sentinel is
// still near. A failed page is asked again only on the next scroll or after
// a pause, never in a tight loop.

/**
 * The sentinel's range around the visible area, px: well over two screens, so
 * that a fast scroll asks for the next page while rows remain to be scrolled
 * through and the page lands while those pass, not when the list has run out.
 */
export const SENTINEL_MARGIN = 2400;
/** Pause before a failed page is asked again without any scrolling, ms. */
export const RETRY_PAUSE_MS = 3000;
/** Least time between two attempts started by scrolling after a failure, ms. */
export const SCROLL_RETRY_GAP_MS = 1000;

export interface Span {
  top: number;
  bottom: number;
}

/** Whether the sentinel's box lies within its range of the scroller's visible box. */
export function sentinelInRange(visible: Span, sentinel: Span): boolean {
  if (visible.bottom <= visible.top) return false;
  return sentinel.top < visible.bottom + SENTINEL_MARGIN && sentinel.bottom > visible.top - SENTINEL_MARGIN;
}

export interface PagingSource {
  readonly loading: boolean;
  /** The store holds a cursor and has not reached the last page. */
  readonly canLoadMore: boolean;
  loadMore(): Promise<void>;
}

export interface PagerHooks {
  /** Whether the sentinel lies within its range of the visible area now. */
  sentinelNear(): boolean;
  /** Runs after the rows of a finished page are in the document. */
  afterRender(): Promise<void>;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export class ListPager {
  private failed = false;
  private lastAttempt = Number.NEGATIVE_INFINITY;
  private retryTimer: unknown = null;
  private stopped = false;

  constructor(
    private readonly source: PagingSource,
    private readonly hooks: PagerHooks,
  ) {}

  /** The observer saw the sentinel enter its range. */
  sentinelEntered(): void {
    this.request();
  }

  /** The list scrolled; after a failure this is the moment to try again. */
  scrolled(): void {
    if (!this.failed || this.hooks.now() - this.lastAttempt < SCROLL_RETRY_GAP_MS) return;
    if (this.hooks.sentinelNear()) this.request();
  }

  /** A load of the store finished (a first page or a next one). */
  async loadFinished(): Promise<void> {
    if (this.failed) return;
    await this.hooks.afterRender();
    if (!this.stopped && !this.failed && this.hooks.sentinelNear()) this.request();
  }

  /** The view changed: an earlier failure says nothing about the new list. */
  viewChanged(): void {
    this.failed = false;
    this.cancelRetry();
  }

  stop(): void {
    this.stopped = true;
    this.cancelRetry();
  }

  private request(): void {
    if (this.stopped || this.source.loading || !this.source.canLoadMore) return;
    this.lastAttempt = this.hooks.now();
    this.cancelRetry();
    this.source.loadMore().then(
      () => {
        this.failed = false;
        void this.loadFinished();
      },
      () => {
        this.failed = true;
        this.retryTimer = this.hooks.setTimer(() => {
          this.retryTimer = null;
          if (this.hooks.sentinelNear()) this.request();
        }, RETRY_PAUSE_MS);
      },
    );
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) this.hooks.clearTimer(this.retryTimer);
    this.retryTimer = null;
  }
}
