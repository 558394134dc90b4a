// SPDX-License-Identifier: GPL-3.0-or-later
// The drone, made ahead in a worker: one pass of the chip along the
// uninterrupted show (from its register writes, which the page sends with the
// chip's module), made once after the page loads, a stretch at a time so that
// requests are answered meanwhile. It keeps the chip's state every few frames
// (for seeks) and every sample; the audio worklet asks, on a port of its own,
// for the samples it is about to play and only copies them. A show that parts
// from the uninterrupted one (an Esc) gets its own samples from the frame it
// parted in, from the chip's state there and its own writes. The samples and
// states made are kept by the browser, so that a later visit of the same build
// takes them instead of making them again.
'use strict';

const RATE = 49716;
let states = null;   // the module's exports
let builder = 0;
let built = false;
let sound = null;    // every sample made, from the first
let madeTo = 0;      // samples made so far
let expected = null; // the uninterrupted show's writes: frame made in, register << 8 | value
let asked = null;    // the latest seek's state not answered yet: { id, frame }
const feeds = [];    // the worklets' ports, with the requests each is waiting on
let ready = false;   // the kept drone looked for, and taken if it was there
let keptKey = null;  // what the drone made is kept under, or null where nothing can be kept

// Where the sound of `frame` begins: floor((frame - 1) x rate x 1796 / 125875).
const firstSample = (frame) => Math.floor((frame - 1) * RATE * 1796 / 125875);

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
  sound = new Float32Array(firstSample(states.ds_end_frame()));
  // The worklet compares the page's writes, stamped with the frame they were
  // made in, with these: each sounds from the frame after.
  expected = words.map((word, i) => (i % 2 === 0 ? word - 1 : word));
}

// The next stretch of samples made and kept.
function buildNext() {
  built = states.ds_build_next(builder) === 1;
  const from = firstSample(states.ds_stretch_from(builder));
  const size = states.ds_stretch_size(builder);
  sound.set(new Float32Array(states.memory.buffer, states.ds_stretch(builder), size), from);
  madeTo = from + size;
}

// ---- the drone kept between visits ----------------------------------------
// One record: the samples and states of one build, under a digest of the
// chip's module and the show's writes (what they follow from), with a digest
// of themselves, so that a damaged copy is refused. A new build's replaces it.

const STORE = 'vozizora-drone';

const hex = (bytes) => Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
// SHA-256 of each part, then of those digests in order.
async function digest(...parts) {
  const each = await Promise.all(parts.map((part) => crypto.subtle.digest('SHA-256', part)));
  const joined = new Uint8Array(32 * each.length);
  each.forEach((d, i) => joined.set(new Uint8Array(d), 32 * i));
  return hex(await crypto.subtle.digest('SHA-256', joined));
}

// Runs `use` on the store's object store in a transaction of `mode`; resolves
// with the request's result once the transaction is done.
function withStore(mode, use) {
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open(STORE, 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore('drone');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const db = opening.result;
      const transaction = db.transaction('drone', mode);
      const request = use(transaction.objectStore('drone'));
      transaction.oncomplete = () => (db.close(), resolve(request.result));
      transaction.onerror = transaction.onabort = () => (db.close(), reject(transaction.error));
    };
  });
}

// The kept drone, if it is this build's and whole; else null.
async function recall(key) {
  const record = await withStore('readonly', (store) => store.get('drone'));
  if (!record || record.key !== key) return null;
  const { sound: kept, states: bytes } = record;
  if (!(kept instanceof Float32Array) || !(bytes instanceof Uint8Array) || kept.length !== sound.length) return null;
  if (bytes.length % states.fm_state_size() !== 0) return null;
  if ((await digest(kept, bytes)) !== record.check) return null;
  return record;
}

// The kept drone taken in place of the pass.
function adopt(record) {
  const at = states.ds_adopt(builder, record.states.length / states.fm_state_size());
  if (!at) return false;
  new Uint8Array(states.memory.buffer, at, record.states.length).set(record.states);
  sound = record.sound;
  madeTo = sound.length;
  built = true;
  return true;
}

async function keep(key) {
  const bytes = new Uint8Array(states.memory.buffer, states.ds_kept(builder),
                               states.ds_kept_count(builder) * states.fm_state_size()).slice();
  const record = { key, sound, states: bytes, check: await digest(sound, bytes) };
  await withStore('readwrite', (store) => store.put(record, 'drone'));
}

// Looks for the kept drone (where the browser keeps one: not for a page
// served insecurely, nor where storage is refused), for a second at most: a
// store that does not answer is no reason to keep the sound waiting. Then
// serves what waited.
async function prepare(wasm, words) {
  let kept = false;
  try {
    keptKey = await digest(wasm, words);
    const record = await Promise.race([recall(keptKey), new Promise((resolve) => setTimeout(resolve, 1000, null))]);
    kept = Boolean(record) && adopt(record);
  } catch (e) {
    // Nothing kept to take: the drone is made.
  }
  ready = true;
  for (const feed of feeds) {
    feed.port.postMessage({ type: 'expected', words: expected });
    for (const data of feed.pending.splice(0)) handle(feed, data);
  }
  if (kept) {
    answer();
    serve();
    postMessage({ type: 'built', kept: true });
  } else {
    setTimeout(build, 0);
  }
}

// ---- requests ----------------------------------------------------------------

function answer() {
  if (!asked || !ready) return;
  const { id, frame } = asked;
  asked = null;
  // States not made yet are made now, on the way: the work serves later seeks.
  while (!built && states.ds_made(builder) + 25 <= frame) buildNext();
  const at = states.ds_state(builder, frame);
  const state = new Uint8Array(states.memory.buffer, at, states.fm_state_size()).slice();
  postMessage({ type: 'state', id, frame, state }, [state.buffer]);
}

// Samples the worklets wait for, sent as soon as they are made; samples past
// the last made are silence.
function serve() {
  for (const feed of feeds) {
    while (feed.waiting.length) {
      const { from, count, generation } = feed.waiting[0];
      if (!built && madeTo < from + count) {
        // A request far ahead of the pass (a seek): the pass goes there first.
        while (!built && madeTo < from + count) buildNext();
      }
      feed.waiting.shift();
      const samples = new Float32Array(count);
      if (from < sound.length) samples.set(sound.subarray(from, Math.min(sound.length, from + count)));
      feed.port.postMessage({ type: 'samples', from, samples, generation }, [samples.buffer]);
    }
  }
}

function diverge(feed, data) {
  const words = data.writes;
  new Uint32Array(states.memory.buffer, states.ds_diverged_words(builder, words.length / 2), words.length).set(words);
  const at = states.ds_diverge(builder, data.frame);
  const samples = new Float32Array(states.memory.buffer, at, states.ds_diverged_size()).slice();
  feed.port.postMessage({ type: 'diverged', from: firstSample(data.frame + 1), samples, generation: data.generation },
                        [samples.buffer]);
}

function handle(feed, data) {
  if (data.type === 'samples') feed.waiting.push(data);
  else if (data.type === 'forget') feed.waiting = feed.waiting.filter((w) => w.generation >= data.generation);
  else if (data.type === 'diverge') diverge(feed, data);
  else if (data.type === 'close') {
    feed.port.close();
    feeds.splice(feeds.indexOf(feed), 1);
    return;
  }
  serve();
}

// A worklet's port; what it asks before the drone is ready waits.
function addFeed(port) {
  const feed = { port, waiting: [], pending: [] };
  feeds.push(feed);
  port.onmessage = (event) => {
    if (ready) handle(feed, event.data);
    else feed.pending.push(event.data);
  };
  if (ready) port.postMessage({ type: 'expected', words: expected });
}

// About 20 ms of making the drone, then a turn for the messages.
function build() {
  answer();
  serve();
  const until = performance.now() + 20;
  while (!built && performance.now() < until) buildNext();
  serve();
  if (built) {
    postMessage({ type: 'built', kept: false });
    // Kept for a later visit; whoever waits for that is told.
    if (keptKey) keep(keptKey).then(() => postMessage({ type: 'stored' }), () => {});
  } else {
    setTimeout(build, 0);
  }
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
    prepare(data.wasm, data.words);
  } else if (data.type === 'state') {
    // A worklet fed with samples needs no state: it asks for its samples itself.
    if (feeds.length) return;
    asked = { id: data.id, frame: data.frame };
    if (built) answer();
  } else if (data.type === 'feed') {
    addFeed(data.port);
  }
};
