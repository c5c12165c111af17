// The module as a file beside the script (promsplit.wasm), for pages served
// over HTTP: the browser compiles it while it downloads, and no copy of it is
// inside the script. Loaded when the script is imported (top-level await),
// so that the calls stay synchronous.
const url = new URL('./promsplit.wasm', import.meta.url);

async function load() {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`promsplit: cannot load ${url}: HTTP ${response.status}`);
  // Streaming compilation needs the application/wasm type, which not every
  // static server gives: without it, compile the bytes.
  if (response.headers.get('content-type')?.startsWith('application/wasm')) {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

const compiled = await load();

export function wasmModule() {
  return compiled;
}
