// SPDX-License-Identifier: GPL-3.0-or-later
// The drone: the FM chip's WebAssembly on the audio thread. Register writes
// arrive stamped with their frame and take effect at the sample where that
// frame ends; the chip's rate is the context's. Counts the writes that came
// too late for their sample and the times the browser skipped render quanta.
'use strict';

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
    if (settings.writes) this.write(settings.writes);
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data.type === 'writes') this.write(data.writes);
      else if (data.type === 'skip') this.fm.fm_skip(this.feed, data.samples);
      else if (data.type === 'stop') this.stop();
    };
  }

  // Pairs of words: the frame, then register << 8 | value.
  write(words) {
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
    for (let done = 0; done < out.length; done += this.block) {
      const samples = new Float32Array(this.fm.memory.buffer, this.fm.fm_render(this.feed), this.block);
      out.set(samples.subarray(0, Math.min(this.block, out.length - done)), done);
    }
    if (++this.quanta % 64 === 0) {
      this.port.postMessage({ type: 'stats', late: this.fm.fm_late_writes(this.feed), underruns: this.underruns });
    }
    return true;
  }
}

registerProcessor('vozizora-drone', DroneProcessor);
