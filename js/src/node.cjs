// The Node.js entry (`require`; `import` goes through it too): the
// self-contained script, compiling promsplit.wasm, read from beside it, in
// place of unpacking the copy inside the script.
'use strict';
const { readFileSync } = require('node:fs');
const { join } = require('node:path');

const promsplit = require('./promsplit.js');

let compiled = null;
promsplit._moduleFrom(() => (compiled ??= new WebAssembly.Module(readFileSync(join(__dirname, 'promsplit.wasm')))));
module.exports = promsplit;
