import { defineConfig } from 'vitest/config';

// Interface unit tests sit beside the code they test (*.test.ts) and run in
// jsdom at a loopback address, like a page served by the test host.
export default defineConfig({
  test: {
    environment: 'jsdom',
    environmentOptions: { jsdom: { url: 'http://127.0.0.1:4173/' } },
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // A few cases build CesiumJS objects or talk to the real test host; on a
    // busy two-core machine they need more than the default five seconds.
    testTimeout: 20_000,
    hookTimeout: 30_000,
  },
});
