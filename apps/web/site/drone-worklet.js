// SPDX-License-Identifier: GPL-3.0-or-later
// The drone on the audio thread. Fed by the drone's worker (processorOptions
// feed, then a port from the page), it only copies the samples the worker made
// ahead, asking for them a second before they play: no emulation here. Without
// a feed it runs the FM chip's WebAssembly itself: register writes arrive
// stamped with their frame and take effect at the sample where that frame
// ends; the chip's rate is the context's. Counts the writes that came too late
// for their sample and the times the browser skipped render quanta.
'use strict';

const FADE = 497;
const RATE = 49716;
const LEAD = RATE;        // samples asked for ahead of the one playing
const CHUNK = 8192;       // samples a request asks for
// Where the sound of `frame` begins (the writes made in frame f sound from f + 1's).
const firstSample = (frame) => Math.floor((frame - 1) * RATE * 1796 / 125875);

// The samples the worker made, played from a queue of chunks by show sample:
// show sample = context sample (from the first quantum) + offset.
class SampleFeed {
  constructor(first) {
    this.port = null;
    this.chunks = [];       // { from, samples }, in order, none overlapping
    this.asked = 0;         // show samples asked for up to here
    this.generation = 0;    // a seek asks afresh; answers to older asks are dropped
    this.expected = null;   // the uninterrupted show's writes, by the frame made in
    this.frameOf = -1;      // the frame of the page's writes being checked, and
    this.cursor = 0;        // the next expected write of that frame
    this.frameWrites = [];  // the page's writes of that frame so far
    this.parted = null;     // { frame, from, writes } once the show parted from the uninterrupted one
    this.pending = [];      // the page's writes not checked yet (before the expected ones came)
    this.start = firstSample(first);  // the show sample the first quantum plays
    this.playedTo = 0;      // show samples played up to here
    this.late = 0;          // the show parted from the uninterrupted one where those samples had played
  }

  connect(port) {
    this.port = port;
    port.onmessage = (event) => this.receive(event.data);
    this.ask(this.start);
    if (this.parted) this.sendParted();
  }

  receive(data) {
    if (data.type === 'expected') {
      this.expected = data.words;
      this.check();
    } else if (data.generation !== this.generation) {
      return;
    } else if (data.type === 'samples') {
      this.insert(data.from, data.samples, false);
    } else if (data.type === 'diverged' && this.parted) {
      this.insert(data.from, data.samples, true);
    }
  }

  // A chunk into the queue; samples the show parted from are not taken, and
  // the show's own samples replace them from where it parted.
  insert(from, samples, own) {
    const limit = this.parted && !own ? this.parted.from : Infinity;
    if (own) {
      this.cutAt(from);
      this.chunks.push({ from, samples });
      return;
    }
    if (from >= limit) return;
    if (from + samples.length > limit) samples = samples.subarray(0, limit - from);
    let i = this.chunks.length;
    while (i > 0 && this.chunks[i - 1].from > from) i--;
    this.chunks.splice(i, 0, { from, samples });
  }

  // The samples held from show sample `at` on dropped.
  cutAt(at) {
    this.chunks = this.chunks.filter((c) => c.from < at).map((c) =>
      (c.from + c.samples.length > at ? { from: c.from, samples: c.samples.subarray(0, at - c.from) } : c));
  }

  // Asks for what is missing up to LEAD samples past `at`.
  ask(at) {
    if (!this.port) return;
    if (this.asked < at) this.asked = at;
    while (this.asked < at + LEAD) {
      this.port.postMessage({ type: 'samples', from: this.asked, count: CHUNK, generation: this.generation });
      this.asked += CHUNK;
    }
  }

  // A seek: everything held or asked for is for another moment.
  restart(at) {
    this.generation++;
    this.chunks = [];
    this.asked = at;
    this.parted = null;
    this.frameOf = -1;
    if (this.port) this.port.postMessage({ type: 'forget', generation: this.generation });
    this.ask(at);
  }

  // Copies show samples from `from` into out[start, end); false where there
  // were none to copy (zeros there).
  copy(from, out, start, end) {
    let complete = true;
    while (this.chunks.length && this.chunks[0].from + this.chunks[0].samples.length <= from) this.chunks.shift();
    let at = start;
    for (const chunk of this.chunks) {
      if (at >= end) break;
      const want = from + (at - start);
      if (chunk.from > want) {
        const gap = Math.min(end - at, chunk.from - want);
        out.fill(0, at, at + gap);
        at += gap;
        complete = false;
        if (at >= end) break;
      }
      const offset = from + (at - start) - chunk.from;
      const n = Math.min(end - at, chunk.samples.length - offset);
      out.set(chunk.samples.subarray(offset, offset + n), at);
      at += n;
    }
    if (at < end) {
      out.fill(0, at, end);
      complete = false;
    }
    this.ask(from + (end - start));
    return complete;
  }

  has(from) {
    return this.chunks.some((c) => c.from <= from && from < c.from + c.samples.length);
  }

  // The page's writes: as long as they are the uninterrupted show's, its
  // samples stand; from the first that is not, the show's own follow.
  write(words) {
    for (const word of words) this.pending.push(word);
    this.check();
  }

  check() {
    if (!this.expected || !this.pending.length) return;
    const words = this.pending;
    this.pending = [];
    for (let i = 0; i + 1 < words.length; i += 2) {
      const frame = words[i], word = words[i + 1];
      if (this.parted) {
        this.parted.writes.push(frame, word);
        continue;
      }
      if (frame !== this.frameOf) {
        this.frameOf = frame;
        this.frameWrites = [];
        let lo = 0, hi = this.expected.length / 2;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (this.expected[2 * mid] < frame) lo = mid + 1;
          else hi = mid;
        }
        this.cursor = lo;
      }
      this.frameWrites.push(frame, word);
      const e = this.expected;
      if (this.cursor < e.length / 2 && e[2 * this.cursor] === frame && e[2 * this.cursor + 1] === word) {
        this.cursor++;
        continue;
      }
      this.parted = { frame, from: firstSample(frame + 1), writes: this.frameWrites.slice() };
      if (this.playedTo > this.parted.from) this.late++;
      this.cutAt(this.parted.from);
    }
    if (this.parted) this.sendParted();
  }

  sendParted() {
    if (!this.port) return;
    this.port.postMessage({ type: 'diverge', frame: this.parted.frame, writes: this.parted.writes, generation: this.generation });
  }

  close() {
    if (!this.port) return;
    this.port.postMessage({ type: 'close' });
    this.port.close();
    this.port = null;
  }
}

class DroneProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions;
    this.block = 128;
    this.first = -1;       // the context's frame at the first quantum
    this.rendered = 0;     // samples rendered since
    this.skipped = 0;      // the most the context's clock ever ran ahead of them
    this.underruns = 0;
    this.quanta = 0;
    this.running = true;
    this.seek = null;      // { id, frame, at, writes, state }
    this.fade = FADE;      // samples into the fade-in after a seek
    if (settings.feed) {
      this.startFeed(settings);
      return;
    }
    let table = null;
    // The module's C++ runtime needs a few functions from its host: calls
    // through its function table, and ways out that never come in normal play.
    const env = new Proxy({}, {
      get: (target, name) => {
        if (typeof name === 'string' && name.startsWith('invoke_')) {
          return (index, ...args) => table.get(index)(...args);
        }
        return () => { throw new Error('drone: unexpected call to ' + String(name)); };
      },
    });
    const instance = new WebAssembly.Instance(new WebAssembly.Module(settings.wasm),
                                              { env, wasi_snapshot_preview1: env });
    this.fm = instance.exports;
    table = this.fm.__indirect_function_table;
    if (this.fm._initialize) this.fm._initialize();
    this.feed = this.fm.fm_create(this.block);
    // A seek: silent from its message on, until its chip state comes and the
    // context reaches the frame `at` where that state's sound belongs.
    if (settings.seek) this.startSeek(settings.seek);
    if (settings.writes) this.write(settings.writes);
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data.type === 'writes') this.write(data.writes);
      else if (data.type === 'skip') this.fm.fm_skip(this.feed, data.samples);
      else if (data.type === 'stop') this.stop();
      else if (data.type === 'seek') this.startSeek(data);
      else if (data.type === 'state' && this.seek && this.seek.id === data.id) this.seek.state = data.state;
    };
  }

  // Fed by the worker: the samples of the show from its first frame (or a
  // link's), the page's writes only checked against the uninterrupted show's.
  startFeed(settings) {
    this.samples = new SampleFeed(settings.seek ? settings.seek.frame : 1);
    this.offset = 0;       // show sample = context sample + offset
    this.starved = false;
    // A start past frame 1 is the first seek's, done at the first quantum.
    this.firstSeek = settings.seek ? settings.seek.id : null;
    if (settings.seek) this.fade = 0;
    if (settings.writes) this.samples.write(settings.writes);
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data.type === 'feed') this.samples.connect(data.port);
      else if (data.type === 'writes') this.samples.write(data.writes);
      else if (data.type === 'skip') this.offset += data.samples;
      else if (data.type === 'stop') this.stop();
      else if (data.type === 'seek') {
        this.seek = { id: data.id, frame: data.frame, at: data.at };
        if (data.frame > 0) this.samples.restart(firstSample(data.frame));
      }
    };
  }

  processFeed(out) {
    const samples = this.samples;
    if (this.first < 0) {
      // The clock starts with the first quantum that has samples to play.
      if (!samples.has(samples.start)) {
        out.fill(0);
        return true;
      }
      this.first = currentFrame;
      this.offset = samples.start;
      this.port.postMessage({ type: 'started', frame: currentFrame });
      if (this.firstSeek !== null) this.port.postMessage({ type: 'seeked', id: this.firstSeek });
    }
    this.countSkips();
    this.rendered += out.length;
    const now = currentFrame - this.first;
    let from = 0;
    if (this.seek) {
      const seek = this.seek;
      if (seek.frame === 0 || now + out.length <= seek.at) {
        out.fill(0);
        return true;
      }
      // From the seek's moment on, in step with it, as soon as its samples are here.
      from = Math.max(0, seek.at - now);
      if (!samples.has(firstSample(seek.frame) + now + from - seek.at)) {
        out.fill(0);
        return true;
      }
      this.offset = firstSample(seek.frame) - seek.at;
      this.seek = null;
      this.fade = 0;
      this.port.postMessage({ type: 'seeked', id: seek.id });
      out.fill(0, 0, from);
    }
    const complete = samples.copy(now + from + this.offset, out, from, out.length);
    samples.playedTo = now + out.length + this.offset;
    // Samples missing where the show's should play: the worker fell behind.
    if (!complete && !samples.parted) {
      if (!this.starved) this.underruns++;
      this.starved = true;
    } else {
      this.starved = false;
    }
    this.fadeIn(out, from);
    this.stats(samples.late);
    return true;
  }

  // The context's clock past the samples rendered: quanta the browser never
  // asked for. Chromium at times gives one quantum the previous one's frame
  // and the next one two quanta on, with nothing lost: only a new lead counts.
  // A pause stops the clock and the rendering alike.
  countSkips() {
    const ahead = currentFrame - this.first - this.rendered;
    if (ahead > this.skipped) {
      this.skipped = ahead;
      this.underruns++;
    }
  }

  // The first 10 ms after a seek rise from silence (497 samples at the chip's rate).
  fadeIn(out, from) {
    for (let i = from; i < out.length && this.fade < FADE; i++) out[i] *= this.fade++ / FADE;
  }

  stats(late) {
    if (++this.quanta % 64 === 0) this.port.postMessage({ type: 'stats', late, underruns: this.underruns });
  }

  // `at`: the sample of the context's clock, counted from the first quantum,
  // where frame `frame`'s sound begins. With `keep`, the writes held for the
  // seek before stay (the same show, a new moment for its sound).
  startSeek(data) {
    const writes = data.keep && this.seek ? this.seek.writes : [];
    this.seek = { id: data.id, frame: data.frame, at: data.at, writes, state: data.state ?? null };
  }

  // Pairs of words: the frame, then register << 8 | value.
  write(words) {
    if (this.seek) {
      this.seek.writes.push(words);
      return;
    }
    for (let i = 0; i + 1 < words.length; i += 2)
      this.fm.fm_write(this.feed, words[i], words[i + 1] >>> 8, words[i + 1] & 0xFF);
  }

  // The play is over: no more quanta, no more messages, the chip let go.
  stop() {
    this.running = false;
    this.port.onmessage = null;
    this.port.close();
    this.fm = null;
    if (this.samples) this.samples.close();
  }

  // While a seek waits: the samples of this quantum (from `frame` on, `length`
  // of them) to leave silent. Its state restored at its moment, the quantum
  // plays from there; a state that came after its moment is refused, and the
  // page asks again further on.
  seeking(frame, length) {
    const seek = this.seek;
    if (seek.state && frame + length > seek.at) {
      if (frame > seek.at) {
        this.port.postMessage({ type: 'seek-late', id: seek.id });
        seek.state = null;
        return length;
      }
      new Uint8Array(this.fm.memory.buffer, this.fm.fm_state(this.feed), seek.state.length).set(seek.state);
      this.fm.fm_restore(this.feed, seek.frame);
      this.seek = null;
      for (const words of seek.writes) this.write(words);
      this.fade = 0;
      this.port.postMessage({ type: 'seeked', id: seek.id });
      return seek.at - frame;
    }
    return length;
  }

  process(inputs, outputs) {
    if (!this.running) return false;
    const out = outputs[0][0];
    if (this.samples) return this.processFeed(out);
    if (this.first < 0) {
      this.first = currentFrame;
      this.port.postMessage({ type: 'started', frame: currentFrame });
    }
    this.countSkips();
    this.rendered += out.length;
    let from = 0;
    if (this.seek) from = this.seeking(currentFrame - this.first, out.length);
    for (let done = from; done < out.length; done += this.block) {
      const samples = new Float32Array(this.fm.memory.buffer, this.fm.fm_render(this.feed), this.block);
      out.set(samples.subarray(0, Math.min(this.block, out.length - done)), done);
    }
    if (from > 0) out.fill(0, 0, from);
    this.fadeIn(out, from);
    this.stats(this.fm.fm_late_writes(this.feed));
    return true;
  }
}

registerProcessor('vozizora-drone', DroneProcessor);
