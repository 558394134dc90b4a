// The page around the show: loads its WebAssembly, starts it on a click or a
// key, paces it on the show's own clock (the audio clock, or the page's when
// there is no sound), draws the frame due at each display refresh, passes the
// keys in as scan codes and the register writes to the drone's audio worklet.
'use strict';

(function () {
  const FRAME_RATE = 125875 / 1796;  // the VGA's frames a second in mode 13h
  const CHIP_RATE = 49716;           // the FM chip's samples a second
  const LEAD = 4;                    // frames the show may run ahead of the sound
  const BURST = 8;                   // frames the show runs before the page gets a turn

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const cover = document.getElementById('cover');
  const play = document.getElementById('play');
  const again = document.getElementById('again');
  const fullscreen = document.getElementById('fullscreen');
  const message = document.getElementById('message');
  const note = document.getElementById('note');
  const context2d = canvas.getContext('2d');

  // What the page has done, for whoever wants to know (the tests read it).
  const status = {
    state: 'loading',  // loading, ready, playing, done, failed
    drawn: [],         // [frame, "SCREEN DAC", seconds heard] for every frame drawn
    clickToFirstFrameMs: null,
    framesDue: 0,
    framesShown: 0,
    audio: 'none',     // none, starting, playing, silent
    lateWrites: 0,
    underruns: 0,      // times the worklet found render quanta skipped
    deviceUnderruns: null,  // the browser's own count, where it keeps one
    exitStatus: null,
    error: null,
    onDraw: null,      // called with (frame, canvas) after each frame is drawn
  };
  window.vozizora = status;

  let module = null;     // the show's WebAssembly
  let fmBytes = null;    // the FM chip's, for the worklet
  let run = null;        // the current show

  function fail(text) {
    status.state = 'failed';
    status.error = text;
    cover.hidden = false;
    play.hidden = true;
    message.textContent = text;
  }

  function showNote(text) {
    note.textContent = text;
    note.hidden = false;
  }

  // The frame due `seconds` after the start, and when frame n is due: the
  // page's WebAssembly holds the rule (frame_clock.h).
  const dueFrame = (seconds) => module._vz_due_frame(seconds) >>> 0;

  // ---- sound -------------------------------------------------------------

  // An audio context at the chip's rate with the drone's worklet loaded, made
  // ahead of the click (the browser keeps it suspended until then), so that
  // the sound, and with it the show's clock, starts at once. null without
  // Web Audio; { error } when the context cannot have the chip's rate.
  function prepareAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || typeof AudioWorkletNode !== 'function') return null;
    try {
      const context = new Context({ sampleRate: CHIP_RATE, latencyHint: 'interactive' });
      const loaded = context.audioWorklet.addModule('drone-worklet.js');
      loaded.catch(() => {});  // handled when the show starts
      return { context, loaded };
    } catch (e) {
      return { error: e };
    }
  }
  let preparedAudio = null;

  // The drone on an audio worklet, or null (and a note) when the browser
  // cannot play it. Resumed inside the user's gesture, so the context may start.
  function startAudio(onStarted) {
    const prepared = preparedAudio || prepareAudio();
    preparedAudio = null;
    if (!prepared) {
      showNote('No Web Audio here: the show plays silently.');
      status.audio = 'silent';
      return null;
    }
    if (prepared.error) {
      showNote('The sound could not start at the chip\'s rate: the show plays silently.');
      status.audio = 'silent';
      return null;
    }
    const context = prepared.context;
    status.audio = 'starting';
    const audio = { context, node: null, startTime: null, queued: [], failed: false };
    const silent = (why) => {
      if (audio.failed || audio.startTime !== null) return;
      audio.failed = true;
      status.audio = 'silent';
      showNote(why + ': the show plays silently.');
      context.close().catch(() => {});
      onStarted();
    };
    context.resume().catch(() => {});
    // A context the browser keeps suspended would hold the show's clock still.
    setTimeout(() => silent('The sound did not start'), 2000);
    prepared.loaded.then(() => {
      // The writes so far go with the worklet's construction, so that they
      // are there before its first sample; later ones go by message.
      const written = audio.queued.reduce((n, batch) => n + batch.length, 0);
      const writes = new Uint32Array(written);
      let at = 0;
      for (const batch of audio.queued) writes.set(batch, at), at += batch.length;
      audio.queued = [];
      const node = new AudioWorkletNode(context, 'vozizora-drone', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [1],
        processorOptions: { wasm: fmBytes, writes },
      });
      node.port.onmessage = (event) => {
        const data = event.data;
        if (data.type === 'started' && !audio.failed) {
          // Sample 0 of the drone is the start of frame 1.
          audio.startTime = data.frame / context.sampleRate;
          status.audio = 'playing';
          onStarted();
        } else if (data.type === 'stats' && run && run.audio === audio) {
          status.lateWrites = data.late;
          status.underruns = data.underruns;
          if (context.playbackStats) status.deviceUnderruns = context.playbackStats.underrunEvents;
        }
      };
      node.connect(context.destination);
      audio.node = node;
    }).catch((e) => silent('The sound could not start (' + e + ')'));
    return audio;
  }

  function sendWrites(audio, session) {
    const count = module._vz_take_writes(session);
    if (count === 0 || !audio || audio.failed) return;
    const at = module._vz_writes(session) >>> 2;
    const batch = module.HEAPU32.slice(at, at + 2 * count);
    if (audio.node) audio.node.port.postMessage({ type: 'writes', writes: batch }, [batch.buffer]);
    else audio.queued.push(batch);
  }

  // Seconds since the start as heard (for the picture) and as rendered (for
  // pacing the show ahead of the sound); the page's clock without sound.
  function clocks(current) {
    const audio = current.audio;
    if (audio && !audio.failed) {
      if (audio.startTime === null) return null;
      const context = audio.context;
      let heard = context.currentTime - (context.outputLatency || context.baseLatency || 0);
      if (typeof context.getOutputTimestamp === 'function') {
        const stamp = context.getOutputTimestamp();
        if (stamp.contextTime > 0) heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
      }
      return { heard: heard - audio.startTime, rendered: context.currentTime - audio.startTime };
    }
    if (current.startMs === null) return null;
    const seconds = (performance.now() - current.startMs) / 1000;
    return { heard: seconds, rendered: seconds };
  }

  // ---- one playing of the show -------------------------------------------

  function start() {
    if (run || !module) return;
    cover.hidden = true;
    again.hidden = true;
    setCanvasSize(320, 200);
    context2d.fillStyle = '#000';
    context2d.fillRect(0, 0, 320, 200);
    canvas.focus();
    status.state = 'playing';
    status.drawn = [];
    status.framesDue = 0;
    status.framesShown = 0;
    status.exitStatus = null;
    status.clickToFirstFrameMs = null;
    status.lateWrites = 0;
    status.underruns = 0;
    status.deviceUnderruns = null;

    const session = module._vz_create();
    const current = {
      session,
      clickMs: performance.now(),
      startMs: null,
      audio: null,
      waiting: null,   // [frame, wakeUp] while the show waits for the page
      burst: 0,
      ended: false,
      lastFrame: 0,
    };
    run = current;
    const started = () => {
      if (current.startMs === null) current.startMs = performance.now();
    };
    current.audio = startAudio(started);
    if (!current.audio) started();
    const picture = new ImageData(320, 200);

    module.pace = (frame, wakeUp) => {
      sendWrites(current.audio, session);
      current.waiting = [frame, wakeUp];
      if (!mayGoOn(current)) return;
      if (current.burst < BURST) {
        current.burst++;
        current.waiting = null;
        wakeUp();
      } else {
        // Let the page breathe between bursts, without waiting for a refresh.
        current.burst = 0;
        setTimeout(() => resume(current), 0);
      }
    };

    function resume(c) {
      if (!c.waiting || !mayGoOn(c)) return;
      const wakeUp = c.waiting[1];
      c.waiting = null;
      c.burst = 0;
      wakeUp();
    }

    function tick() {
      if (run !== current) return;
      const time = clocks(current);
      if (time) {
        const due = dueFrame(time.heard);
        const frame = module._vz_take_due(session, due) >>> 0;
        if (frame) {
          picture.data.set(module.HEAPU8.subarray(module._vz_picture(session), module._vz_picture(session) + 256000));
          context2d.putImageData(picture, 0, 0);
          status.drawn.push([frame, module.UTF8ToString(module._vz_shown_hash(session)), time.heard]);
          status.framesShown++;
          if (status.onDraw) status.onDraw(frame, canvas);
          if (status.clickToFirstFrameMs === null) status.clickToFirstFrameMs = performance.now() - current.clickMs;
        }
        const begun = current.ended ? current.lastFrame : module._vz_frames_begun(session);
        status.framesDue = Math.max(status.framesDue, Math.min(due, begun));
        if (current.ended) {
          // The show went back to text mode during its last frame: the text
          // screen follows once that frame has had its time.
          if (module._vz_ring_size(session) === 0 && time.heard >= module._vz_frame_due_at(current.lastFrame + 1)) {
            finish(current);
            return;
          }
        }
      }
      resume(current);
      requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);

    module.ccall('vz_run', 'number', ['number'], [session], { async: true }).then((exitStatus) => {
      current.ended = true;
      current.lastFrame = module._vz_frames_begun(session);
      status.exitStatus = exitStatus;
      sendWrites(current.audio, session);  // the silence of the shutdown
    }).catch((e) => {
      fail('The show stopped: ' + e);
      run = null;
    });
  }

  function mayGoOn(current) {
    const session = current.session;
    if (module._vz_ring_full(session)) return false;
    const time = clocks(current);
    const due = time ? dueFrame(time.rendered) : 0;
    return current.waiting[0] <= due + LEAD;
  }

  function finish(current) {
    const session = current.session;
    setCanvasSize(640, 400);
    const text = module._vz_text_screen(session);
    context2d.putImageData(new ImageData(new Uint8ClampedArray(module.HEAPU8.slice(text, text + 640 * 400 * 4).buffer), 640, 400), 0, 0);
    status.state = 'done';
    const audio = current.audio;
    if (audio && audio.node) {
      // Let the silence written at shutdown play out, then close the device.
      setTimeout(() => audio.context.close().catch(() => {}), 500);
    }
    module._vz_destroy(session);
    module.pace = null;
    run = null;
    preparedAudio = prepareAudio();  // for the next play
    again.hidden = false;
    again.focus();
  }

  function setCanvasSize(width, height) {
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  }

  // ---- keys and controls -------------------------------------------------

  function onKey(event) {
    // F11 and Alt+Enter switch fullscreen, as in the window, whatever is on
    // the stage; while the show plays it still sees the key.
    if (event.type === 'keydown' && !event.repeat &&
        (event.code === 'F11' || (event.code === 'Enter' && event.altKey))) {
      event.preventDefault();
      toggleFullscreen();
      if (!run) return;
    }
    if (!run) {
      // Any key starts the show from the title; keys on buttons do what they do.
      if (event.type === 'keydown' && status.state === 'ready' && !(event.target instanceof HTMLButtonElement) &&
          !event.ctrlKey && !event.metaKey && !event.altKey) {
        event.preventDefault();
        start();
      }
      return;
    }
    // Straight calls only while the show is suspended: a ccall then would be
    // taken for part of the show's own asynchronous run.
    const name = module._vz_key_name(run.session);
    const length = Math.min(event.code.length, 31);
    for (let i = 0; i < length; i++) module.HEAPU8[name + i] = event.code.charCodeAt(i) & 0x7F;
    module.HEAPU8[name + length] = 0;
    const code = module._vz_key(run.session, event.type === 'keydown' ? 1 : 0);
    // The show has the key; the browser's own shortcuts (with Ctrl or Cmd) stay.
    if (code >= 0 && !event.ctrlKey && !event.metaKey) event.preventDefault();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  play.addEventListener('click', start);
  again.addEventListener('click', start);
  fullscreen.addEventListener('click', () => {
    toggleFullscreen();
    if (run) canvas.focus();
  });
  canvas.addEventListener('dblclick', toggleFullscreen);
  canvas.addEventListener('click', () => canvas.focus());

  // ---- loading -------------------------------------------------------------

  if (typeof WebAssembly !== 'object' || typeof createVozizora !== 'function') {
    fail('This show runs on WebAssembly, which this browser does not offer.');
    return;
  }
  Promise.all([
    createVozizora(),
    fetch('vozizora-fm.wasm').then((r) => {
      if (!r.ok) throw new Error('vozizora-fm.wasm: ' + r.status);
      return r.arrayBuffer();
    }),
  ]).then(([loaded, bytes]) => {
    module = loaded;
    fmBytes = bytes;
    preparedAudio = prepareAudio();
    status.state = 'ready';
    play.disabled = false;
    play.textContent = 'Play';
    message.textContent = 'Click or press a key to start; Esc ends the show.';
  }).catch((e) => fail('The show could not load: ' + e));
})();
