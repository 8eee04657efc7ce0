// __builtin_return_address for the web build, which the runtime error report
// uses to name the failing call. Emscripten's own counts every line of the
// JavaScript stack, so the wrapper it puts around an import (as it does for
// Asyncify with ASSERTIONS) or an invoke_ trampoline between two wasm
// functions shifts it onto the wrong frame. This one counts wasm frames
// only: the first is the function that asks, the one after it its caller,
// and so on. An address is an offset into pillars.wasm.
mergeInto(LibraryManager["library"], {
  emscripten_return_address__deps: [],
  emscripten_return_address: function(level) {
    var frames = new Error().stack.split('\n').filter(function(line) {
      return /\bwasm-function\[\d+\]/.test(line);
    });
    var frame = frames[level + 1];
    if (!frame) return 0;
    var match = /\bwasm-function\[\d+\]:(0x[0-9a-f]+)/i.exec(frame);
    if (match) return +match[1];
    // Engines that give the offset within the function instead.
    match = /\bwasm-function\[(\d+)\]:(\d+)/.exec(frame);
    if (match && typeof wasmOffsetConverter != 'undefined') return wasmOffsetConverter.convert(+match[1], +match[2]);
    return 0;
  },
});
