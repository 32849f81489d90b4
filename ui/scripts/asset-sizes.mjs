// Prints the sizes of a web UI build: the page's first load (entry script, preloaded module,
// style sheet) and all assets, raw, gzip -9 and Brotli 11 (the form the client embeds).
// Usage: node scripts/asset-sizes.mjs [build folder, default dist]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const root = process.argv[2] ?? 'dist';

function files(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

function sizes(path) {
  const bytes = readFileSync(path);
  return {
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const line = (label, s) => console.log(`${label.padEnd(44)} raw ${kb(s.raw).padStart(9)}  gzip ${kb(s.gzip).padStart(9)}  brotli ${kb(s.brotli).padStart(9)}`);
const sum = (list) => list.reduce((a, s) => ({ raw: a.raw + s.raw, gzip: a.gzip + s.gzip, brotli: a.brotli + s.brotli }), { raw: 0, gzip: 0, brotli: 0 });

const html = readFileSync(join(root, 'index.html'), 'utf8');
const firstLoad = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((m) => m[1]);
const entry = html.match(/<script type="module"[^>]*src="([^"]+)"/)?.[1];

console.log(`first load of ${root}/index.html:`);
const first = ['/index.html', ...firstLoad].map((path) => {
  const s = sizes(join(root, path));
  line(path === entry ? `${path} (entry)` : path, s);
  return s;
});
line('first load total', sum(first));

const all = files(root).map(sizes);
console.log(`\nall ${all.length} files:`);
line('total', sum(all));
if (entry) {
  const e = sizes(join(root, entry));
  console.log(`\nentry chunk ${entry}: gzip ${kb(e.gzip)}, brotli ${kb(e.brotli)} (goal: under 150 KB compressed)`);
}
