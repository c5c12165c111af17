// Builds the package's dist/ from the WebAssembly module that `make js`
// links:
//   dist/promsplit.js         the ES module, with the module's bytes inside
//   dist/promsplit.global.js  the same as a classic script defining the
//                             global `promsplit` (a page opened from a file
//                             can load no ES module)
//   dist/promsplit.d.ts       the type declarations
//
// usage: node scripts/build.mjs PATH/TO/promsplit.wasm
import { build } from 'esbuild';
import { copyFile, mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const wasmPath = process.argv[2];
if (!wasmPath) {
  console.error('usage: node scripts/build.mjs PATH/TO/promsplit.wasm');
  process.exit(2);
}
const { version } = JSON.parse(await readFile(path.join(root, 'package.json'), 'utf8'));

// The sources import the module's bytes as 'promsplit.wasm'.
const wasmModule = {
  name: 'promsplit.wasm',
  setup(b) {
    b.onResolve({ filter: /^promsplit\.wasm$/ }, () => ({ path: path.resolve(wasmPath) }));
  },
};

const common = {
  entryPoints: [path.join(root, 'src/index.js')],
  bundle: true,
  platform: 'neutral',
  target: 'es2022',
  loader: { '.wasm': 'binary' },
  plugins: [wasmModule],
  banner: { js: `// promsplit ${version}: built from the library's sources; see README.md.` },
  logLevel: 'warning',
};

await mkdir(path.join(root, 'dist'), { recursive: true });
await build({ ...common, format: 'esm', outfile: path.join(root, 'dist/promsplit.js') });
await build({
  ...common,
  format: 'iife',
  globalName: 'promsplit',
  outfile: path.join(root, 'dist/promsplit.global.js'),
});
await copyFile(path.join(root, 'src/index.d.ts'), path.join(root, 'dist/promsplit.d.ts'));
