import { defineConfig } from 'vitest/config';

// Browser tests drive Debian's Chromium through playwright-core; they run in
// Node and start their own servers.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/e2e/**/*.e2e.ts'],
    // Ceilings, not expected times: on two busy cores a page's start alone can take many seconds.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // A polled check waits for what the page does after a click or a service answer; the
    // default of one second is too short on a machine busy with the other test layers (and ten
    // seconds was on two cores).
    expect: { poll: { timeout: 30_000 } },
  },
});
