// Builds the page's scripts, classic scripts all, since a page opened from a
// file can load no ES module:
//   web/promsplit.global.js  the package's self-contained script (make js
//                            builds it first, in js/dist/)
//   web/explainer.js         the page: src/ with CodeMirror and the
//                            package's CodeMirror extension, bundled
//
// usage: node scripts/build.mjs
import { copyFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const web = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const js = path.join(web, '../js');

// The package's extension imports CodeMirror too: every import of it must
// come from this folder's copy, since two copies of @codemirror/state in
// one editor break it.
const oneCodeMirror = {
  name: 'one-codemirror',
  setup(b) {
    b.onResolve({ filter: /^@(codemirror|lezer)\// }, (args) =>
      args.resolveDir === web ? undefined : b.resolve(args.path, { kind: args.kind, resolveDir: web }),
    );
  },
};

await Promise.all([
  copyFile(path.join(js, 'dist/promsplit.js'), path.join(web, 'promsplit.global.js')),
  build({
    entryPoints: [path.join(web, 'src/main.js')],
    bundle: true,
    format: 'iife',
    target: 'es2022',
    minify: true,
    alias: { 'promsplit/codemirror': path.join(js, 'src/codemirror.js') },
    plugins: [oneCodeMirror],
    banner: { js: '// The promsplit explainer page; built from web/src/ (see README.md).' },
    outfile: path.join(web, 'explainer.js'),
    logLevel: 'warning',
  }),
]);
