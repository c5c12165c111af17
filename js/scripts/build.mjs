// Builds the package's dist/ from the WebAssembly module that `make js`
// links:
//   dist/promsplit.wasm       the module
//   dist/promsplit.cjs        Node.js, `require`: the self-contained script,
//                             which reads the module's file instead
//   dist/promsplit.node.mjs   Node.js, `import`: the same instance
//   dist/promsplit.js         browsers and bundlers: self-contained (the
//                             module inside, deflated); a CommonJS module
//                             and a classic script defining the global
//                             `promsplit` (a page opened from a file can
//                             load no ES module)
//   dist/promsplit.mjs        the ES module over it
//   dist/wasm.mjs             browsers: an ES module that fetches the file
//   dist/codemirror.mjs       the CodeMirror extension
//   dist/*.d.ts, dist/*.d.mts the type declarations
//
// usage: node scripts/build.mjs PATH/TO/promsplit.wasm
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { build } from 'esbuild';

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const dist = path.join(root, 'dist');
const wasmPath = process.argv[2];
if (!wasmPath) {
  console.error('usage: node scripts/build.mjs PATH/TO/promsplit.wasm');
  process.exit(2);
}
const { version } = JSON.parse(await readFile(path.join(root, 'package.json'), 'utf8'));
const wasm = await readFile(wasmPath);

// Deflated at the strongest level, for the copy inside the self-contained
// script.
const packed = deflateRawSync(wasm, { level: 9 });

// The sources import where the module comes from as 'promsplit:module', and
// the embedded copy as 'promsplit:packed-wasm'.
function modulePlugin(source) {
  return {
    name: 'promsplit-module',
    setup(b) {
      b.onResolve({ filter: /^promsplit:module$/ }, () => ({ path: path.join(root, 'src/module', source) }));
      b.onResolve({ filter: /^promsplit:packed-wasm$/ }, () => ({ path: 'packed-wasm', namespace: 'promsplit' }));
      b.onLoad({ filter: /.*/, namespace: 'promsplit' }, () => ({
        contents: `export const packed = ${JSON.stringify(packed.toString('base64'))};\n` +
          `export const size = ${wasm.length};\n`,
        loader: 'js',
      }));
    },
  };
}

const common = {
  bundle: true,
  platform: 'neutral',
  target: 'es2022',
  minify: true,
  banner: { js: `// promsplit ${version}: built from the library's sources; see README.md.` },
  logLevel: 'warning',
};
const api = path.join(root, 'src/index.js');

// The API's names, as the ES module build exports them.
const fetched = await build({
  ...common,
  entryPoints: [api],
  format: 'esm',
  plugins: [modulePlugin('fetched.js')],
  outfile: path.join(dist, 'wasm.mjs'),
  metafile: true,
});
const names = Object.values(fetched.metafile.outputs)[0].exports.filter((n) => n !== '_moduleFrom');

// An ES module over a CommonJS entry, so that `import` and `require` share
// one instance of the module.
const esmOver = (entry) => `${common.banner.js}
import promsplit from './${entry}';

export const { ${names.sort().join(', ')} } = promsplit;
`;

await mkdir(dist, { recursive: true });
await Promise.all([
  build({
    ...common,
    entryPoints: [api],
    format: 'iife',
    globalName: 'promsplit',
    footer: { js: "if (typeof module === 'object' && module.exports) module.exports = promsplit;" },
    plugins: [modulePlugin('embedded.js')],
    outfile: path.join(dist, 'promsplit.js'),
  }),
  copyFile(path.join(root, 'src/node.cjs'), path.join(dist, 'promsplit.cjs')),
  build({
    ...common,
    entryPoints: [path.join(root, 'src/codemirror.js')],
    format: 'esm',
    external: ['@codemirror/*'],
    outfile: path.join(dist, 'codemirror.mjs'),
  }),
  writeFile(path.join(dist, 'promsplit.mjs'), esmOver('promsplit.js')),
  writeFile(path.join(dist, 'promsplit.node.mjs'), esmOver('promsplit.cjs')),
  // dist/*.js are CommonJS, while the package's own sources are ES modules.
  writeFile(path.join(dist, 'package.json'), '{ "type": "commonjs" }\n'),
  copyFile(wasmPath, path.join(dist, 'promsplit.wasm')),
  copyFile(path.join(root, 'src/index.d.ts'), path.join(dist, 'promsplit.d.ts')),
  copyFile(path.join(root, 'src/codemirror.d.ts'), path.join(dist, 'codemirror.d.mts')),
  // The ES modules have the same exports as the CommonJS one.
  writeFile(path.join(dist, 'promsplit.d.mts'), "export * from './promsplit.js';\n"),
]);
