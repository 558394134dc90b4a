// SPDX-License-Identifier: GPL-3.0-or-later
// The drone: the FM chip's WebAssembly on the audio thread. Register writes
// arrive stamped with their frame and take effect at the sample where that
// frame ends; the chip's rate is the context's. Counts the writes that came
// too late for their sample and the times the browser skipped render quanta.
'use strict';

const FADE = 497;

class DroneProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions;
    this.block = 128;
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
    this.first = -1;       // the context's frame at the first quantum
    this.rendered = 0;     // samples rendered since
    this.skipped = 0;      // the most the context's clock ever ran ahead of them
    this.underruns = 0;
    this.quanta = 0;
    this.running = true;
    // A seek: silent from its message on, until its chip state comes and the
    // context reaches the frame `at` where that state's sound belongs.
    this.seek = null;      // { id, frame, at, writes, state }
    this.fade = FADE;      // samples into the fade-in after a seek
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
    if (this.first < 0) {
      this.first = currentFrame;
      this.port.postMessage({ type: 'started', frame: currentFrame });
    }
    // The context's clock past the samples rendered: quanta the browser never
    // asked for. Chromium at times gives one quantum the previous one's frame
    // and the next one two quanta on, with nothing lost: only a new lead counts.
    // A pause stops the clock and the rendering alike.
    const ahead = currentFrame - this.first - this.rendered;
    if (ahead > this.skipped) {
      this.skipped = ahead;
      this.underruns++;
    }
    this.rendered += out.length;
    let from = 0;
    if (this.seek) from = this.seeking(currentFrame - this.first, out.length);
    for (let done = from; done < out.length; done += this.block) {
      const samples = new Float32Array(this.fm.memory.buffer, this.fm.fm_render(this.feed), this.block);
      out.set(samples.subarray(0, Math.min(this.block, out.length - done)), done);
    }
    if (from > 0) out.fill(0, 0, from);
    // The first 10 ms after a seek rise from silence (497 samples at the chip's rate).
    for (let i = from; i < out.length && this.fade < FADE; i++) out[i] *= this.fade++ / FADE;
    if (++this.quanta % 64 === 0) {
      this.port.postMessage({ type: 'stats', late: this.fm.fm_late_writes(this.feed), underruns: this.underruns });
    }
    return true;
  }
}

registerProcessor('vozizora-drone', DroneProcessor);
