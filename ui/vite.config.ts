import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const DEFAULT_ORIGIN = 'https://localhost:8443';

// An origin build constant: https, scheme and host (with port), no path and no trailing "/".
function originFromEnv(name: string): string {
  const raw = (process.env[name] ?? '').trim() || DEFAULT_ORIGIN;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new Error(`${name}: not an address: ${raw}`);
  }
  if (url.protocol !== 'https:' || url.origin !== raw) {
    throw new Error(`${name}: must be an https origin without a path, got ${raw}`);
  }
  return url.origin;
}

function hostFromEnv(name: string, fallback: string): string {
  const raw = (process.env[name] ?? '').trim() || fallback;
  if (!/^[a-z0-9.-]+(:\d+)?$/i.test(raw)) throw new Error(`${name}: not a host name: ${raw}`);
  return raw.toLowerCase();
}

const VENDOR = /[\\/]node_modules[\\/](react|react-dom|scheduler|react-router|react-router-dom|@remix-run)[\\/]/;

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  publicDir: 'assets',
  esbuild: { jsx: 'automatic' },
  define: {
    __KCRM_CRM_API_ORIGIN__: JSON.stringify(originFromEnv('KCRM_CRM_API_ORIGIN')),
    __KCRM_WEB_CRM_ORIGIN__: JSON.stringify(originFromEnv('KCRM_WEB_CRM_ORIGIN')),
    __KCRM_SITE_ORIGIN__: JSON.stringify(originFromEnv('KCRM_SITE_ORIGIN')),
    __KCRM_CAR_IMAGE_HOST__: JSON.stringify(hostFromEnv('KCRM_CAR_IMAGE_HOST', 'img.autolisting.ru')),
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    target: 'es2020',
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        manualChunks(id) {
          return VENDOR.test(id) ? 'vendor' : undefined;
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
    restoreMocks: true,
    // Screens load as separate modules on first use; a busy machine needs time for that.
    testTimeout: 20000,
  },
});
