// The module's bytes carried inside the script, for the self-contained entry
// of browsers and bundlers: a page opened from a file or a bundled app loads
// it like any script, and nothing is fetched. They are deflated and written
// as base64, a third smaller than the base64 of the bytes themselves; they
// are inflated and compiled on the first call.
import { inflateSync } from 'fflate';
import { packed, size } from 'promsplit:packed-wasm';

let compiled = null;

function base64Bytes(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

export function wasmModule() {
  return (compiled ??= new WebAssembly.Module(inflateSync(base64Bytes(packed), { out: new Uint8Array(size) })));
}
