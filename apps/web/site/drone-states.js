// SPDX-License-Identifier: GPL-3.0-or-later
// The drone's states for seeks, in a worker: the chip's state every few
// frames along the uninterrupted show (from its register writes, which the
// page sends with the chip's module), made once after the page loads, a few
// at a time so that a seek's state is answered meanwhile. The audio thread
// only copies a state in.
'use strict';

let states = null;   // the module's exports
let builder = 0;
let built = false;
let asked = null;    // the latest seek not answered yet: { id, frame }

function load(wasm, words) {
  let table = null;
  // As in the drone's worklet: calls through the function table, and ways out
  // that never come in an uninterrupted show.
  const env = new Proxy({}, {
    get: (target, name) => {
      if (typeof name === 'string' && name.startsWith('invoke_')) {
        return (index, ...args) => table.get(index)(...args);
      }
      return () => { throw new Error('drone states: unexpected call to ' + String(name)); };
    },
  });
  // An empty environment for the C++ runtime's start-up.
  const wasi = new Proxy({
    environ_sizes_get: (count, size) => {
      new Uint32Array(states.memory.buffer, count, 1)[0] = 0;
      new Uint32Array(states.memory.buffer, size, 1)[0] = 0;
      return 0;
    },
    environ_get: () => 0,
  }, { get: (target, name) => target[name] ?? env[name] });
  const instance = new WebAssembly.Instance(new WebAssembly.Module(wasm), { env, wasi_snapshot_preview1: wasi });
  states = instance.exports;
  table = states.__indirect_function_table;
  if (states._initialize) states._initialize();
  builder = states.ds_create(words.length / 2);
  new Uint32Array(states.memory.buffer, states.ds_words(builder), words.length).set(words);
  states.ds_start(builder);
}

function answer() {
  if (!asked || !states) return;
  const { id, frame } = asked;
  asked = null;
  // States not made yet are made now, on the way: the work serves later seeks.
  while (!built && states.ds_made(builder) + 25 <= frame) built = states.ds_build_next(builder) === 1;
  const at = states.ds_state(builder, frame);
  const state = new Uint8Array(states.memory.buffer, at, states.fm_state_size()).slice();
  postMessage({ type: 'state', id, frame, state }, [state.buffer]);
}

// About 20 ms of making states, then a turn for the messages.
function build() {
  answer();
  const until = performance.now() + 20;
  while (!built && performance.now() < until) built = states.ds_build_next(builder) === 1;
  if (built) postMessage({ type: 'built' });
  else setTimeout(build, 0);
}

onmessage = (event) => {
  const data = event.data;
  if (data.type === 'load') {
    try {
      load(data.wasm, data.words);
    } catch (e) {
      postMessage({ type: 'failed', error: String(e) });
      return;
    }
    setTimeout(build, 0);
  } else if (data.type === 'state') {
    asked = { id: data.id, frame: data.frame };
    if (built) answer();
  }
};
