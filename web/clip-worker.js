// The page's clip maker, away from the page's own work: each message
// { id, walk, files, level } (a walk file's text, the data files as [name,
// bytes] pairs, and the level walked: { bytes, fileName }, or null for the
// built-in level) runs the walk on a fresh instance of pillars-clip.wasm
// and answers { id, code, gif } (the program's exit code and the clip's
// bytes, as pillars-snap --level FILE --keys-file --gif makes them) or
// { id, error }. The WebAssembly is compiled once, for the worker's first
// clip; every clip gets an instance of its own.
importScripts('pillars-clip.js');

let compiled = null;

function compiledClipMaker() {
  if (!compiled) {
    compiled = fetch('pillars-clip.wasm')
      .then((response) => {
        if (!response.ok) throw new Error(`pillars-clip.wasm: ${response.status} ${response.statusText}`);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes));
    compiled.catch(() => { compiled = null; });  // tried again for the next clip
  }
  return compiled;
}

// A fresh instance of the clip maker.
async function clipMaker() {
  const wasm = await compiledClipMaker();
  let failed;
  const instantiateFailed = new Promise((resolve, reject) => { failed = reject; });
  return Promise.race([
    createPillarsClip({
      print: () => {},
      printErr: (line) => console.warn(line),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm), failed);
        return {};
      },
    }),
    instantiateFailed,
  ]);
}

onmessage = async ({ data: { id, walk, files, level } }) => {
  try {
    const module = await clipMaker();
    for (const [name, bytes] of files) module.FS.writeFile(name, bytes);
    if (level) module.FS.writeFile('given.level', level.bytes);
    const code = module.ccall('pillars_clip', 'number', ['string', 'string'], [walk, level ? level.fileName : '']);
    const size = module._pillars_clip_size();
    if (size === 0) {
      const why = module.UTF8ToString(module._pillars_clip_error());
      throw new Error(why || 'the walk presented no frame');
    }
    const start = module._pillars_clip_data();
    const gif = module.HEAPU8.slice(start, start + size);
    postMessage({ id, code, gif }, [gif.buffer]);
  } catch (error) {
    postMessage({ id, error: String((error && error.message) || error) });
  }
};
