// The WebAssembly module and the one instance of it that every call uses.
//
// Where the module comes from is the entry's choice (src/module/): carried
// inside the script and compiled on first use, or a file compiled when the
// entry is imported. Either way the calls are synchronous and need no
// start-up call. If a call traps (the module ran out of memory, or a query
// nested deeper than the JavaScript stack allows), the instance is dropped,
// since its memory may be half-written, and the next call starts a new one.
import { wasmModule as builtIn } from 'promsplit:module';

let wasmModule = builtIn;
let current = null; // the live instance's exports
let heap = null; // a view of its memory; null after the memory grew
let written = ''; // what the module wrote (only ever why it stops)
let stackMessageText = null;

// Thrown by proc_exit, to end the call that asked for it.
class ModuleExit extends Error {}

function wasiImports() {
  const view = () => new DataView(current.memory.buffer);
  const decoder = new TextDecoder();
  return {
    proc_exit(status) {
      throw new ModuleExit(`the module exited with status ${status}`);
    },
    // The module writes (to stderr) only why it stops: running out of
    // memory, or a broken invariant of the library. Kept for the error.
    fd_write(fd, iovs, count, writtenPtr) {
      const dv = view();
      let total = 0;
      for (let i = 0; i < count; i++) {
        const ptr = dv.getUint32(iovs + 8 * i, true);
        const len = dv.getUint32(iovs + 8 * i + 4, true);
        if (written.length < 4096) {
          written += decoder.decode(new Uint8Array(current.memory.buffer, ptr, len));
        }
        total += len;
      }
      dv.setUint32(writtenPtr, total, true);
      return 0;
    },
    fd_close: () => 0,
    fd_seek: () => 70, // ESPIPE: the streams cannot seek
    environ_sizes_get(countPtr, sizePtr) {
      const dv = view();
      dv.setUint32(countPtr, 0, true);
      dv.setUint32(sizePtr, 0, true);
      return 0;
    },
    environ_get: () => 0,
  };
}

const imports = {
  env: {
    emscripten_notify_memory_growth() {
      heap = null;
    },
  },
  wasi_snapshot_preview1: wasiImports(),
};

// Makes later instances from the WebAssembly.Module that source() returns
// (called once, on the first call that needs one).
export function moduleFrom(source) {
  wasmModule = source;
  current = null;
}

// The exports of the live instance, made on first use.
export function wasm() {
  if (current !== null) return current;
  const instance = new WebAssembly.Instance(wasmModule(), imports);
  current = instance.exports;
  heap = null;
  try {
    current._initialize();
  } catch (e) {
    current = null;
    throw e;
  }
  if (stackMessageText === null) {
    const at = current.promsplit_stack_message() >>> 0;
    const bytes = memory();
    stackMessageText = new TextDecoder().decode(bytes.subarray(at, bytes.indexOf(0, at)));
  }
  return current;
}

// The library's message for a query nested too deeply for the stack it
// runs on; read when the module first starts, since it is wanted when the
// engine's stack has run out.
export function stackMessage() {
  return stackMessageText;
}

// The instance's memory as bytes; valid until the next call into it.
export function memory() {
  return (heap ??= new Uint8Array(current.memory.buffer));
}

// Drops the instance after a call into it failed; returns what it wrote.
export function discard() {
  current = null;
  heap = null;
  const text = written.trim();
  written = '';
  return text;
}
