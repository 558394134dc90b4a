// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the show: loads its WebAssembly, starts it on a click, a tap,
// Enter or Space, paces it on the show's own clock (the audio clock, smoothed,
// or the page's when there is no sound), draws the frame due at each display
// refresh, passes the keys in as scan codes and the register writes to the
// drone's audio worklet, and answers the viewer's controls: pause, step, mute,
// volume, save the picture, end the show, fullscreen.
'use strict';

(function () {
  const FRAME_RATE = 125875 / 1796;  // the VGA's frames a second in mode 13h
  const CHIP_RATE = 49716;           // the FM chip's samples a second
  const LEAD = 4;                    // frames the show may run ahead of the sound
  const BURST = 8;                   // frames the show runs before the page gets a turn
  const VOLUME_STEP = 10;            // percent, as in the window
  const BAR_IDLE_MS = 2000;          // undisturbed play before the bar hides
  const FLASH_MS = 2000;             // how long a control's note stays
  const SOUND_MARGIN = 0.12;         // seconds after a seek's picture that its sound comes back

  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const canvas = $('screen');
  const cover = $('cover');
  const play = $('play');
  const message = $('message');
  const note = $('note');
  const flash = $('flash');
  const bar = $('bar');
  const buttons = {
    pause: $('pause'), end: $('end'), mute: $('mute'), save: $('save'),
    again: $('again'), fullscreen: $('fullscreen'), copyLink: $('copy-link'),
  };
  const timelineElement = $('timeline');
  const volumeSlider = $('volume');
  const context2d = canvas.getContext('2d');

  // What the page has done, for whoever wants to know (the tests read it).
  const status = {
    state: 'loading',  // loading, ready, playing, done, failed
    drawn: [],         // [frame, "SCREEN DAC", show seconds] for every frame drawn
    refreshes: [],     // [refresh timestamp ms, frame on screen] for every refresh of a running show
    clickToFirstFrameMs: null,
    framesDue: 0,
    framesShown: 0,
    framesBegun: 0,    // frames the show has begun, the one it ended in at the end
    paused: false,
    pausedBy: null,    // 'viewer' or 'hidden'
    muted: false,
    volume: 100,       // percent
    audio: 'none',     // none, starting, playing, silent
    droneStates: 'none',  // none (no sound to make), making, made, kept (taken as an earlier visit made it), failed
    droneStored: false,   // the drone made is kept for a later visit
    lateWrites: 0,
    underruns: 0,      // times the worklet found render quanta skipped
    deviceUnderruns: null,  // the browser's own count, where it keeps one
    exitStatus: null,
    error: null,
    onDraw: null,      // called with (frame, canvas) after each frame is drawn
    startFrame: 1,     // where the show starts: a link's moment, or 1
    seeks: 0,
    soundSeeks: [],    // [frame, 'seeked' | 'late'] for each seek of the sound
    link: null,        // the last link to a moment made
    seekTo: (frame) => seekTo(frame),  // as the timeline seeks, for scripts
  };
  window.vozizora = status;

  let module = null;     // the show's WebAssembly
  let fmBytes = null;    // the FM chip's, for the worklet
  let run = null;        // the current show
  let sound = null;      // the audio context and its output level, kept from play to play
  let when = 0;          // the module's reader of moments
  let timeline = null;
  let droneStates = null;  // the worker that makes the chip's states for seeks
  let seekIds = 0;

  function fail(text) {
    status.state = 'failed';
    status.error = text;
    cover.hidden = false;
    play.hidden = true;
    message.textContent = text;
    updateControls();
  }

  function showNote(text) {
    note.textContent = text;
    note.hidden = false;
  }

  // A short note about a control ("paused at frame 812", "volume 60%").
  let flashTimer = 0;
  function showFlash(text) {
    flash.textContent = text;
    flash.hidden = false;
    clearTimeout(flashTimer);
    flashTimer = setTimeout(() => { flash.hidden = true; }, FLASH_MS);
  }

  // The frame due `seconds` after the start, and when frame n is due: the
  // page's WebAssembly holds the rule (frame_clock.h).
  const dueFrame = (seconds) => module._vz_due_frame(seconds) >>> 0;
  const frameDueAt = (frame) => module._vz_frame_due_at(frame);

  // ---- sound -------------------------------------------------------------

  // An audio context at the chip's rate with the drone's worklet loaded and a
  // gain for the viewer's volume, made ahead of the click (the browser keeps
  // it suspended until then) so that the sound, and with it the show's clock,
  // starts at once; one for every play of the page. null without Web Audio;
  // { error } when the context cannot have the chip's rate.
  function prepareAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || typeof AudioWorkletNode !== 'function') return null;
    try {
      const context = new Context({ sampleRate: CHIP_RATE, latencyHint: 'interactive' });
      const loaded = context.audioWorklet.addModule('drone-worklet.js');
      loaded.catch(() => {});  // handled when the show starts
      const gain = context.createGain();
      gain.connect(context.destination);
      const prepared = { context, loaded, gain, idleTimer: 0 };
      applyLevel(prepared, true);
      return prepared;
    } catch (e) {
      return { error: e };
    }
  }

  function dropSound() {
    if (sound && sound.context) sound.context.close().catch(() => {});
    sound = null;
  }

  // The viewer's volume and mute, gliding there in a few milliseconds so that
  // no change clicks.
  function applyLevel(s, at_once) {
    if (!s || !s.gain) return;
    const level = status.muted ? 0 : status.volume / 100;
    const param = s.gain.gain;
    if (at_once) param.value = level;
    else param.setTargetAtTime(level, s.context.currentTime, 0.003);
  }

  // The drone on an audio worklet, or null (and a note) when the browser
  // cannot play it. Resumed inside the user's gesture, so the context may start.
  function startAudio(onStarted, first) {
    if (!sound) sound = prepareAudio();
    if (!sound) {
      showNote('No Web Audio here: the show plays silently.');
      status.audio = 'silent';
      return null;
    }
    if (sound.error) {
      showNote('The sound could not start at the chip\'s rate: the show plays silently.');
      status.audio = 'silent';
      sound = null;
      return null;
    }
    const s = sound;
    clearTimeout(s.idleTimer);
    const context = s.context;
    status.audio = 'starting';
    const audio = {
      context, node: null, startTime: null, queued: [], failed: false,
      shift: frameDueAt(first),  // show seconds past the context's clock since the start
      firstSeek: null,  // the chip's state for a start past frame 1
      seeking: null,    // the sound's seek under way: { id, frame }
      margin: SOUND_MARGIN,
      stepped: 0,     // show seconds stepped while paused, not yet skipped
      timer: 0,
    };
    const silent = (why) => {
      if (audio.failed || audio.startTime !== null) return;
      audio.failed = true;
      status.audio = 'silent';
      showNote(why + ': the show plays silently.');
      releaseAudio(audio);
      if (sound === s) dropSound();
      onStarted();
    };
    if (first > 1) {
      audio.firstSeek = { id: ++seekIds, frame: first, at: 0 };
      audio.seeking = { id: audio.firstSeek.id, frame: first };
      askState(audio.seeking);
    }
    context.resume().catch(() => {});
    // A context the browser keeps suspended would hold the show's clock still.
    audio.timer = setTimeout(() => silent('The sound did not start'), 2000);
    s.loaded.then(() => {
      if (audio.failed) return;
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
        processorOptions: { wasm: droneStates ? null : fmBytes, writes, seek: audio.firstSeek, feed: Boolean(droneStates) },
      });
      // The drone's samples come made ahead from the states worker, on a port of their own.
      if (droneStates) {
        const channel = new MessageChannel();
        droneStates.postMessage({ type: 'feed', port: channel.port1 }, [channel.port1]);
        node.port.postMessage({ type: 'feed', port: channel.port2 }, [channel.port2]);
      }
      node.port.onmessage = (event) => {
        const data = event.data;
        if (data.type === 'started' && !audio.failed) {
          // Sample 0 of the drone is the start of frame 1.
          clearTimeout(audio.timer);
          audio.startTime = data.frame / context.sampleRate;
          status.audio = 'playing';
          if (run) status.soundStartMs = performance.now() - run.clickMs;
          onStarted();
        } else if ((data.type === 'seeked' || data.type === 'seek-late') && run && run.audio === audio) {
          soundSeeked(run, data);
        } else if (data.type === 'stats' && run && run.audio === audio) {
          status.lateWrites = data.late;
          status.underruns = data.underruns;
          if (context.playbackStats) status.deviceUnderruns = context.playbackStats.underrunEvents;
        }
      };
      node.connect(s.gain);
      audio.node = node;
      if (audio.firstState) {
        node.port.postMessage({ type: 'state', id: audio.seeking.id, state: audio.firstState }, [audio.firstState.buffer]);
        audio.firstState = null;
      }
    }).catch((e) => silent('The sound could not start (' + e + ')'));
    return audio;
  }

  // The play's worklet let go: its port closed, its node out of the graph.
  function releaseAudio(audio) {
    clearTimeout(audio.timer);
    const node = audio.node;
    audio.node = null;
    audio.queued = [];
    if (!node) return;
    node.port.onmessage = null;
    node.port.postMessage({ type: 'stop' });
    node.port.close();
    node.disconnect();
  }

  function sendWrites(audio, session) {
    const count = module._vz_take_writes(session);
    if (count === 0 || !audio || audio.failed) return;
    const at = module._vz_writes(session) >>> 2;
    const batch = module.HEAPU32.slice(at, at + 2 * count);
    if (audio.node) audio.node.port.postMessage({ type: 'writes', writes: batch }, [batch.buffer]);
    else audio.queued.push(batch);
  }

  // ---- the show's clock ----------------------------------------------------

  // Gecko answers outputLatency (and getOutputTimestamp, which is built on it)
  // with a call to its audio process made while it holds its audio graph's
  // lock; until it has a latency to keep, every read makes that call again,
  // and one that meets the audio callback halfway deadlocks the page for
  // minutes. Its getOutputTimestamp is currentTime less that latency on both
  // sides of the stamp, so it says no more than currentTime does: read only
  // that.
  const OUTPUT_LATENCY_BLOCKS = / Gecko\/\d/.test(navigator.userAgent);

  // Show seconds as the sound is heard at page time `ms`, straight from the
  // audio clock (which moves in steps of a render quantum and, in some
  // browsers, jitters by tens of milliseconds); the page's own clock, with the
  // pauses cut out, when there is no sound. null before the start.
  function heardAt(current, ms) {
    const audio = current.audio;
    if (audio && !audio.failed) {
      if (audio.startTime === null) return null;
      const context = audio.context;
      if (OUTPUT_LATENCY_BLOCKS) return context.currentTime - audio.startTime + audio.shift;
      let heard = context.currentTime - (context.outputLatency || context.baseLatency || 0);
      if (typeof context.getOutputTimestamp === 'function') {
        const stamp = context.getOutputTimestamp();
        // A stamp from before a pause must not be carried over it.
        if (stamp.contextTime > 0) heard = stamp.contextTime + Math.min(ms - stamp.performanceTime, 50) / 1000;
      }
      return heard - audio.startTime + audio.shift;
    }
    if (current.startMs === null) return null;
    return current.origin + (ms - current.startMs - current.pausedMs) / 1000;
  }

  // Show seconds as rendered (ahead of what is heard): how far the show may run.
  function renderedAt(current, ms) {
    const audio = current.audio;
    let rendered = null;
    if (audio && !audio.failed) {
      if (audio.startTime !== null) rendered = audio.context.currentTime - audio.startTime + audio.shift;
    } else {
      rendered = heardAt(current, ms);
    }
    if (rendered === null) return null;
    return Math.max(rendered, current.clock.last);
  }

  // The clock the picture follows: a line through the refresh timestamps that
  // is pulled gently towards the audio clock, so that its jitter never shows
  // as a refresh without a new frame, and that never goes back. Far off (a
  // start, a stall) it jumps forward to the audio clock.
  const PULL = 0.03;      // of the difference, at each refresh
  const SNAP = 0.25;      // seconds off before the line is drawn again
  const SETTLE_MS = 250;  // after a start or a resume, while the audio clock catches up

  function makeClock() {
    return { anchorMs: null, anchorShow: 0, last: 0, settleUntil: 0 };
  }

  function showTimeAt(current, ms) {
    const clock = current.clock;
    if (current.paused) return clock.last;
    const heard = heardAt(current, ms);
    if (clock.anchorMs === null) {
      if (heard === null) return null;
      clock.anchorMs = ms;
      clock.anchorShow = Math.max(heard, clock.last);
      clock.settleUntil = ms + SETTLE_MS;
    }
    let estimate = clock.anchorShow + (ms - clock.anchorMs) / 1000;
    if (heard !== null && ms >= clock.settleUntil) {
      const off = heard - estimate;
      if (off > SNAP) {
        clock.anchorMs = ms;
        clock.anchorShow = heard;
        estimate = heard;
      } else if (off > -SNAP) {
        clock.anchorShow += off * PULL;
        estimate += off * PULL;
      }
      // Far behind (the audio clock stalled): the line goes on alone.
    }
    clock.last = Math.max(clock.last, estimate);
    return clock.last;
  }

  // ---- one playing of the show -------------------------------------------

  function start() {
    if (run || !module) return;
    cover.hidden = true;
    setCanvasSize(320, 200);
    context2d.fillStyle = '#000';
    context2d.fillRect(0, 0, 320, 200);
    canvas.focus();
    status.state = 'playing';
    status.drawn = [];
    status.refreshes = [];
    status.framesDue = 0;
    status.framesShown = 0;
    status.framesBegun = 0;
    status.exitStatus = null;
    status.clickToFirstFrameMs = null;
    status.lateWrites = 0;
    status.underruns = 0;
    status.deviceUnderruns = null;
    status.paused = false;
    status.pausedBy = null;
    note.hidden = true;

    const session = module._vz_create();
    const first = status.startFrame;
    if (first > 1) module._vz_start_at(session, first);
    const current = {
      origin: frameDueAt(first),  // show seconds at the start
      seekTarget: first,  // a frame asked for and not drawn yet: it is drawn first
      session,
      clickMs: performance.now(),
      startMs: null,
      pausedMs: 0,       // page time spent paused, without sound
      pausedAtMs: null,
      pausedShow: 0,     // the show's time when it was paused
      paused: false,
      clock: makeClock(),
      audio: null,
      waiting: null,     // [frame, wakeUp] while the show waits for the page
      burst: 0,
      ended: false,
      lastFrame: 0,
      shown: 0,          // the frame on screen
      picture: new ImageData(320, 200),
      resumeTimer: 0,
    };
    run = current;
    const started = () => {
      if (current.startMs === null) current.startMs = performance.now();
    };
    current.audio = startAudio(started, first);
    if (!current.audio) started();
    current.clock.last = current.origin;
    wakeBar();
    updateControls();

    module.pace = (frame, wakeUp) => {
      if (current.seekPending) {
        const to = current.seekPending;
        current.seekPending = 0;
        wakeUp(to);
        return;
      }
      status.framesBegun = frame - 1;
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
        current.resumeTimer = setTimeout(() => resume(current), 0);
      }
    };

    function tick(timestamp) {
      if (run !== current) return;
      const seconds = showTimeAt(current, timestamp);
      if (seconds !== null) {
        const due = dueFrame(seconds);
        if (!current.paused) status.refreshes.push([timestamp, current.shown]);
        if (draw(current, due, seconds) && !current.paused) status.refreshes.at(-1)[1] = current.shown;
        const begun = current.ended ? current.lastFrame : module._vz_frames_begun(session);
        status.framesDue = Math.max(status.framesDue, Math.min(due, begun));
        if (current.ended) {
          // The show went back to text mode during its last frame: the text
          // screen follows once that frame has had its time.
          if (module._vz_ring_size(session) === 0 && seconds >= frameDueAt(current.lastFrame + 1)) {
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
      status.framesBegun = current.lastFrame;
      status.exitStatus = exitStatus;
      sendWrites(current.audio, session);  // the silence of the shutdown
    }).catch((e) => {
      if (run === current) release(current);
      fail('The show stopped: ' + e);
    });
  }

  // The newest frame due, drawn; false when none new is due.
  function draw(current, due, seconds) {
    const session = current.session;
    // The frame a seek asked for comes first, then the one due.
    const frame = module._vz_take_due(session, current.seekTarget ? Math.min(current.seekTarget, due) : due) >>> 0;
    if (!frame) return false;
    const at = module._vz_picture(session);
    current.picture.data.set(module.HEAPU8.subarray(at, at + 256000));
    context2d.putImageData(current.picture, 0, 0);
    current.shown = frame;
    if (current.seekTarget && frame >= current.seekTarget) current.seekTarget = 0;
    if (timeline) timeline.set(frame);
    status.drawn.push([frame, module.UTF8ToString(module._vz_shown_hash(session)), seconds]);
    status.framesShown++;
    if (status.onDraw) status.onDraw(frame, canvas);
    if (status.clickToFirstFrameMs === null) status.clickToFirstFrameMs = performance.now() - current.clickMs;
    return true;
  }

  function resume(c) {
    if (!c.waiting || !mayGoOn(c)) return;
    const wakeUp = c.waiting[1];
    c.waiting = null;
    c.burst = 0;
    wakeUp();
  }

  function mayGoOn(current) {
    const session = current.session;
    if (module._vz_ring_full(session)) return false;
    const rendered = renderedAt(current, performance.now());
    const due = rendered === null ? 0 : dueFrame(rendered);
    return current.waiting[0] <= due + LEAD;
  }

  // Everything a play holds, given back: its worklet, its timers, its session.
  function release(current) {
    clearTimeout(current.resumeTimer);
    if (current.audio) releaseAudio(current.audio);
    module._vz_destroy(current.session);
    module.pace = null;
    current.waiting = null;
    run = null;
  }

  function finish(current) {
    const session = current.session;
    setCanvasSize(640, 400);
    const text = module._vz_text_screen(session);
    context2d.putImageData(new ImageData(new Uint8ClampedArray(module.HEAPU8.slice(text, text + 640 * 400 * 4).buffer), 640, 400), 0, 0);
    status.state = 'done';
    status.paused = false;
    const audio = current.audio;
    const s = sound;
    release(current);
    if (audio && !audio.failed && s) {
      // Let the silence written at shutdown play out, then rest the device.
      s.idleTimer = setTimeout(() => { if (!run) s.context.suspend().catch(() => {}); }, 500);
    }
    updateControls();
    buttons.again.focus();
  }

  function setCanvasSize(width, height) {
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  }

  // ---- the viewer's controls -----------------------------------------------

  // Pause stops the sound and the show's clock together; resumed, both go on
  // from where they stood, with nothing to catch up.
  function setPaused(paused, by) {
    const current = run;
    if (!current || current.ended || current.paused === paused) return;
    const now = performance.now();
    if (paused) {
      showTimeAt(current, now);  // the clock stands where it is now
      current.paused = true;
      current.pausedAtMs = now;
      if (current.audio && !current.audio.failed) current.audio.context.suspend().catch(() => {});
    } else {
      current.paused = false;
      if (current.pausedAtMs !== null) current.pausedMs += now - current.pausedAtMs;
      current.pausedAtMs = null;
      const audio = current.audio;
      if (audio && !audio.failed) {
        // Frames stepped while paused: the chip goes on past their samples;
        // after a seek while paused, the sound seeks to the frame on screen.
        const skip = Math.round(audio.stepped * CHIP_RATE);
        if (audio.seekOnResume) {
          audio.seekOnResume = false;
          audio.shift = current.clock.last - (audio.context.currentTime - audio.startTime);
          seekSound(current, true);
        } else if (skip > 0 && audio.node) {
          audio.node.port.postMessage({ type: 'skip', samples: skip });
          audio.shift += skip / CHIP_RATE;
        }
        audio.stepped = 0;
        audio.context.resume().catch(() => {});
      } else {
        // Without sound the page's clock skips the frames stepped.
        current.pausedMs -= (current.clock.last - current.pausedShow) * 1000;
      }
      // The line through the refreshes starts again from the frozen moment,
      // not from the audio clock, whose first stamps after a resume are stale.
      const clock = current.clock;
      clock.anchorMs = now;
      clock.anchorShow = clock.last;
      clock.settleUntil = now + SETTLE_MS;
    }
    if (paused) current.pausedShow = current.clock.last;
    status.paused = paused;
    status.pausedBy = paused ? by : null;
    if (!paused) showFlash('playing');
    else if (by !== 'hidden') showFlash(`paused at frame ${current.shown}`);
    updateControls();
  }

  // One frame on, while paused: the clock moves to the next frame's moment.
  function step() {
    const current = run;
    if (!current || !current.paused || current.ended) return;
    const clock = current.clock;
    const next = Math.max(current.shown, dueFrame(clock.last)) + 1;
    const target = frameDueAt(next);
    if (current.audio && !current.audio.failed) current.audio.stepped += target - clock.last;
    clock.last = target;
    resume(current);
    // Drawn as soon as the show has begun it: at the next refresh.
    showFlash(`paused at frame ${next}`);
  }

  function setMuted(muted) {
    status.muted = muted;
    applyLevel(sound, false);
    showFlash(muted ? 'muted' : 'sound on');
    updateControls();
  }

  function setVolume(percent) {
    status.volume = Math.max(0, Math.min(100, Math.round(percent / VOLUME_STEP) * VOLUME_STEP));
    applyLevel(sound, false);
    showFlash(`volume ${status.volume}%` + (status.muted ? ', muted' : ''));
    updateControls();
  }

  // The same way out as Esc: the show sees the key at its next test, runs its
  // own shutdown and leaves the ".done." screen.
  function endShow() {
    if (!run || run.ended) return;
    setPaused(false);
    giveKey('Escape', true);
    giveKey('Escape', false);
  }

  // The picture on screen as the recorder's PNG of that frame, downloaded.
  function savePicture() {
    const current = run;
    if (!current || !current.shown || typeof module._vz_png !== 'function') return;
    const size = module._vz_png(current.session) >>> 0;
    if (!size) {
      showFlash('picture not saved');
      return;
    }
    const at = module._vz_png_bytes(current.session);
    const blob = new Blob([module.HEAPU8.slice(at, at + size)], { type: 'image/png' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `vozizora-${current.shown}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    showFlash(`saved ${link.download}`);
  }

  function updateControls() {
    const playing = run !== null && !run.ended;
    stage.classList.toggle('playing', playing);
    stage.classList.toggle('paused', playing && run.paused);
    for (const name of ['pause', 'end', 'save', 'copyLink']) buttons[name].hidden = !playing;
    timelineElement.hidden = !playing;
    buttons.save.hidden = !playing || typeof module?._vz_png !== 'function';
    buttons.again.hidden = status.state !== 'done';
    const paused = playing && run.paused;
    buttons.pause.textContent = paused ? 'Play' : 'Pause';
    buttons.pause.setAttribute('aria-label', paused ? 'Play' : 'Pause');
    buttons.mute.textContent = status.muted ? 'Unmute' : 'Mute';
    buttons.mute.setAttribute('aria-pressed', String(status.muted));
    volumeSlider.value = String(status.volume);
    volumeSlider.setAttribute('aria-valuetext', `${status.volume}%`);
    buttons.fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    showBar();
  }

  // The bar: always there around the show, over it only while the viewer
  // moves the pointer, taps, pauses or works the bar itself.
  let barAwake = false;
  let barTimer = 0;
  function wakeBar() {
    barAwake = true;
    clearTimeout(barTimer);
    barTimer = setTimeout(() => {
      barAwake = false;
      showBar();
    }, BAR_IDLE_MS);
    showBar();
  }
  function showBar() {
    const undisturbed = run !== null && !run.ended && !run.paused && !barAwake &&
                        !bar.contains(document.activeElement);
    stage.classList.toggle('bar-hidden', undisturbed);
  }

  // ---- keys ----------------------------------------------------------------

  // The key named `code` (KeyboardEvent.code) to the show as its scan code;
  // -1 for a key a PC keyboard does not have. Straight calls only while the
  // show is suspended: a ccall then would be taken for part of the show's own
  // asynchronous run.
  function giveKey(code, pressed) {
    const name = module._vz_key_name(run.session);
    const length = Math.min(code.length, 31);
    for (let i = 0; i < length; i++) module.HEAPU8[name + i] = code.charCodeAt(i) & 0x7F;
    module.HEAPU8[name + length] = 0;
    return module._vz_key(run.session, pressed ? 1 : 0);
  }

  // Keys that stay the browser's while the show plays (the show still sees
  // them): focus, reload, developer tools, and every shortcut.
  const browserKeys = new Set(['Tab', 'F5', 'F12']);
  const isControl = (target) => target instanceof HTMLButtonElement || target instanceof HTMLInputElement;
  const isFullscreenKey = (event) => event.code === 'F11' || (event.code === 'Enter' && event.altKey);

  function onKey(event) {
    const down = event.type === 'keydown';
    const shortcut = event.ctrlKey || event.metaKey || (event.altKey && !isFullscreenKey(event));
    // F11 and Alt+Enter switch fullscreen, as in the window, whatever is on
    // the stage; while the show plays it still sees the key.
    if (down && !event.repeat && isFullscreenKey(event)) {
      event.preventDefault();
      toggleFullscreen();
    }
    if (!run || run.ended) {
      // On the title Enter and Space start the show (on a button they press
      // it); every other key is the browser's.
      if (down && !shortcut && (status.state === 'ready' || status.state === 'done') &&
          (event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space') &&
          !isControl(event.target) && !isFullscreenKey(event)) {
        event.preventDefault();
        start();
      }
      return;
    }
    const code = giveKey(event.code, down);
    // On the bar, the keys that work its buttons and slider do that.
    const forControl = isControl(event.target) &&
      (event.code === 'Space' || event.code === 'Enter' || event.code === 'NumpadEnter' || event.code.startsWith('Arrow') ||
       event.code === 'Home' || event.code === 'End' || event.code === 'PageUp' || event.code === 'PageDown');
    if (down && !shortcut && !forControl) controlKey(event);
    if (code >= 0 && !shortcut && !forControl && !browserKeys.has(event.code)) event.preventDefault();
  }

  // The window's keys, by the physical key or, on another layout, the character.
  function controlKey(event) {
    const c = event.code, k = event.key;
    const first = !event.repeat;
    if (c === 'Escape') {
      setPaused(false);  // the show ends at its next test
    } else if (first && (c === 'Pause' || c === 'KeyP' || c === 'Space' || k === 'p' || k === 'P')) {
      setPaused(!run.paused, 'viewer');
    } else if (c === 'Period' || c === 'NumpadDecimal' || k === '.') {
      step();
    } else if (first && (c === 'KeyM' || k === 'm' || k === 'M')) {
      setMuted(!status.muted);
    } else if (c === 'Minus' || c === 'NumpadSubtract' || k === '-') {
      setVolume(status.volume - VOLUME_STEP);
    } else if (c === 'Equal' || c === 'NumpadAdd' || k === '+' || k === '=') {
      setVolume(status.volume + VOLUME_STEP);
    } else if (first && (c === 'KeyS' || k === 's' || k === 'S')) {
      savePicture();
    } else {
      seekKey(event);
    }
  }

  // ---- seeking -------------------------------------------------------------

  const ACTS = ['one', 'two', 'three', 'four'];
  const showFrames = () => module._vz_show_frames() >>> 0;
  const momentText = (frame) => module.UTF8ToString(module._vz_moment_text(when, frame));
  const minutes = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
  // What the timeline says: "1:02 of 1:19, act four".
  function momentValue(frame) {
    return `${minutes(frameDueAt(frame))} of ${minutes(frameDueAt(showFrames() + 1))}, act ${ACTS[module._vz_act_of(frame) - 1]}`;
  }

  // A moment written as the window's and the recorder's options take it: the
  // frame, or 0 with the reason.
  function readWhen(text) {
    const buffer = module._vz_when_text(when);
    const length = Math.min(text.length, 63);
    for (let i = 0; i < length; i++) module.HEAPU8[buffer + i] = text.charCodeAt(i) & 0x7F;
    module.HEAPU8[buffer + length] = 0;
    const frame = text.length > 63 || /[^\x20-\x7e]/.test(text) ? 0 : module._vz_when(when) >>> 0;
    return { frame, error: frame ? '' : module.UTF8ToString(module._vz_when_error(when)) || `'${text}' is too long` };
  }

  // The page's link to a moment: #t=SECONDS (62.5, 62s, 1:02.5) or #f=FRAME.
  // Anything else is passed over with a note.
  function linkedFrame() {
    let fragment = location.hash.slice(1);
    try {
      fragment = decodeURIComponent(fragment);
    } catch (e) {
      // Left as it came.
    }
    if (fragment === '') return 1;
    const match = /^([tf])=(.*)$/.exec(fragment);
    let read = { frame: 0, error: `'#${fragment}' is not #t=SECONDS or #f=FRAME` };
    if (match && match[1] === 't') {
      read = readWhen(/[:.s]/.test(match[2]) ? match[2] : match[2] + 's');
    } else if (match) {
      read = /[:.s]/.test(match[2]) ? { frame: 0, error: `'${match[2]}' is not a frame number` } : readWhen(match[2]);
    }
    if (!read.frame) {
      showNote(`The link's moment was passed over (${read.error}): the show starts from the beginning.`);
      return 1;
    }
    return read.frame;
  }

  function copyLink() {
    if (!run || !run.shown) return;
    const link = location.href.replace(/#.*$/, '') + `#f=${run.shown}`;
    status.link = link;
    const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject();
    copied.then(() => showFlash(`link copied: ${momentText(run?.shown ?? 1)}`), () => showFlash(link));
  }

  // The frame the viewer is at: the one asked for last, or the one on screen.
  const position = (current) => current.seekTarget || current.shown || 1;

  // The window's seek keys: arrows 5 s (with Shift 1 s), PgUp/PgDn the
  // previous/next act's start, Home the start, ',' a frame back while paused.
  function seekKey(event) {
    const current = run;
    const c = event.code, k = event.key;
    const at = position(current);
    const by = (seconds) => seekTo(dueFrame(Math.max(0, frameDueAt(at) + seconds) + 1e-9));
    const starts = [1, 2, 3, 4].map((a) => module._vz_act_start(a));
    if (c === 'ArrowLeft') by(event.shiftKey ? -1 : -5);
    else if (c === 'ArrowRight') by(event.shiftKey ? 1 : 5);
    else if (c === 'PageUp') seekTo([...starts].reverse().find((s) => s < at) ?? 1);
    else if (c === 'PageDown') { const next = starts.find((s) => s > at); if (next) seekTo(next); }
    else if (c === 'Home') seekTo(1);
    else if ((c === 'Comma' || k === ',') && current.paused) seekTo(at - 1);
    else return false;
    event.preventDefault();
    return true;
  }

  // Shows `frame` at once, exactly as the uninterrupted show shows it: the
  // show is dropped and a fresh one played unseen up to there; the clock goes
  // on from that frame's moment, or stays there while paused; the sound comes
  // back SOUND_MARGIN later, from the chip's state at that moment.
  function seekTo(frame) {
    const current = run;
    if (!current || current.ended) return;
    const audio = current.audio;
    // Until the sound has started the show's clock has not: nothing to seek from.
    if (audio && !audio.failed && audio.startTime === null) return;
    frame = Math.max(1, Math.min(showFrames(), Math.round(frame)));
    if (frame === position(current)) return;
    const now = performance.now();
    const target = frameDueAt(frame);
    if (audio && !audio.failed) {
      if (current.paused) {
        audio.seekOnResume = true;
        holdSound(audio);
      } else {
        audio.shift += target - heardAt(current, now);
      }
      audio.stepped = 0;
    } else {
      // Paused, the page's clock stands where the pause began.
      const heard = heardAt(current, current.paused ? current.pausedAtMs : now);
      if (heard !== null) current.origin += target - heard;
      if (current.paused) current.pausedShow = target;
    }
    const clock = current.clock;
    clock.last = target;
    if (clock.anchorMs !== null) {
      clock.anchorMs = now;
      clock.anchorShow = target;
      clock.settleUntil = now + SETTLE_MS;
    }
    current.seekTarget = frame;
    status.seeks++;
    if (audio && !audio.failed && !current.paused) seekSound(current, false);
    // The show, suspended at its pace hook, goes on into the seek.
    if (current.waiting) {
      const wakeUp = current.waiting[1];
      current.waiting = null;
      current.burst = 0;
      clearTimeout(current.resumeTimer);
      wakeUp(frame);
    } else {
      current.seekPending = frame;
    }
    if (timeline) timeline.set(frame);
    wakeBar();
  }

  // The worklet silent until told where its sound goes on (a seek while paused).
  function holdSound(audio) {
    if (!audio.node) return;
    audio.seeking = { id: ++seekIds, frame: 0 };
    audio.node.port.postMessage({ type: 'seek', id: audio.seeking.id, frame: 0, at: Infinity, keep: false });
  }

  // The sound from the frame that starts SOUND_MARGIN (or, after a late
  // state, more) past the picture's moment: the worklet keeps silent until
  // then, restores the chip's state there and fades in. `keep`: the writes
  // the worklet holds are for this seek (a retry, a resume), not an older one.
  function seekSound(current, keep) {
    const audio = current.audio;
    if (!audio.node) return;
    const frame = Math.min(showFrames(), dueFrame(current.clock.last + audio.margin) + 1);
    const at = Math.round((frameDueAt(frame) - audio.shift) * CHIP_RATE);
    audio.seeking = { id: ++seekIds, frame };
    audio.node.port.postMessage({ type: 'seek', id: audio.seeking.id, frame, at, keep });
    askState(audio.seeking);
  }

  function soundSeeked(current, data) {
    const audio = current.audio;
    if (!audio.seeking || audio.seeking.id !== data.id) return;
    status.soundSeeks.push([audio.seeking.frame, data.type === 'seeked' ? 'seeked' : 'late']);
    if (data.type === 'seeked') {
      audio.seeking = null;
      audio.margin = SOUND_MARGIN;
      audio.lates = 0;
    } else if (!current.paused) {
      // The first late state was most likely held up behind the seek's own
      // replay on this thread: its retry, with nothing in the way, keeps the
      // margin (and the sound within 300 ms of the picture); later ones double it.
      audio.lates = (audio.lates ?? 0) + 1;
      if (audio.lates > 1) audio.margin = Math.min(audio.margin * 2, 2);
      seekSound(current, true);
    }
  }

  // ---- the chip's states ---------------------------------------------------

  function startDroneStates() {
    // Without a way to play it the drone is not made: it is the page's one
    // big piece of work before the click (seconds of a core).
    if (typeof Worker !== 'function' || !sound || sound.error) return;
    status.droneStates = 'making';
    // The show's register writes, from one unseen play (a few tens of ms).
    const made = module._vz_show_writes();
    const at = module._vz_words(made) >>> 2;
    const words = module.HEAPU32.slice(at, at + module._vz_words_size(made));
    module._vz_words_destroy(made);
    const wasm = fmBytes.slice(0);
    const worker = new Worker('drone-states.js');
    worker.onmessage = (event) => {
      const data = event.data;
      if (data.type === 'state') {
        const audio = run && run.audio;
        if (audio && audio.seeking && audio.seeking.id === data.id && audio.node) {
          audio.node.port.postMessage({ type: 'state', id: data.id, state: data.state }, [data.state.buffer]);
        } else if (audio && audio.seeking && audio.seeking.id === data.id) {
          audio.firstState = data.state;
        }
      } else if (data.type === 'built') {
        status.droneStates = data.kept ? 'kept' : 'made';
      } else if (data.type === 'stored') {
        status.droneStored = true;  // kept for a later visit
      } else if (data.type === 'failed') {
        dropDroneStates(worker);
      }
    };
    worker.onerror = () => dropDroneStates(worker);
    worker.postMessage({ type: 'load', wasm, words }, [wasm, words.buffer]);
    droneStates = worker;
    const audio = run && run.audio;
    if (audio && audio.seeking) askState(audio.seeking);
  }

  // A worker that could not load (say, no memory for the drone): the plays
  // from now on have their worklet emulate the chip itself, as it did before
  // the drone was made ahead.
  function dropDroneStates(worker) {
    worker.terminate();
    if (droneStates !== worker) return;
    droneStates = null;
    status.droneStates = 'failed';
  }

  function askState(seeking) {
    if (droneStates) droneStates.postMessage({ type: 'state', id: seeking.id, frame: seeking.frame });
  }

  // ---- fullscreen ----------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // In fullscreen the browser takes Esc to leave it; where it lets a page keep
  // Esc, the show has it and F11 (or the button) leaves; elsewhere a note says
  // that the first Esc only leaves fullscreen.
  function onFullscreenChange() {
    if (document.fullscreenElement) {
      const keyboard = navigator.keyboard;
      if (keyboard && typeof keyboard.lock === 'function') {
        keyboard.lock(['Escape']).then(
          () => showFlash('Esc ends the show; F11 or a long Esc leaves fullscreen'),
          () => showFlash('Esc leaves fullscreen; press it again to end the show'));
      } else {
        showFlash('Esc leaves fullscreen; press it again to end the show');
      }
    } else if (navigator.keyboard && typeof navigator.keyboard.unlock === 'function') {
      navigator.keyboard.unlock();
    }
    updateControls();
  }

  // ---- a hidden page ---------------------------------------------------------

  // Hidden, the page draws nothing, so the show and its sound pause with it;
  // back, a note says so and the viewer goes on.
  function onVisibilityChange() {
    if (!run || run.ended) return;
    if (document.hidden) {
      if (!run.paused) setPaused(true, 'hidden');
    } else if (run.paused && status.pausedBy === 'hidden') {
      showNote('Paused while the page was hidden: press P or Play to go on.');
      wakeBar();
    }
  }

  // ---- wiring ----------------------------------------------------------------

  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  document.addEventListener('fullscreenchange', onFullscreenChange);
  document.addEventListener('visibilitychange', onVisibilityChange);
  cover.addEventListener('click', start);
  stage.addEventListener('pointermove', (event) => { if (event.pointerType === 'mouse') wakeBar(); });
  stage.addEventListener('pointerdown', wakeBar);
  bar.addEventListener('focusin', wakeBar);
  bar.addEventListener('focusout', () => setTimeout(showBar, 0));
  buttons.again.addEventListener('click', start);
  buttons.pause.addEventListener('click', () => setPaused(!run.paused, 'viewer'));
  buttons.end.addEventListener('click', endShow);
  buttons.mute.addEventListener('click', () => setMuted(!status.muted));
  buttons.save.addEventListener('click', savePicture);
  buttons.copyLink.addEventListener('click', copyLink);
  volumeSlider.addEventListener('input', () => setVolume(Number(volumeSlider.value)));
  buttons.fullscreen.addEventListener('click', () => {
    toggleFullscreen();
    if (run) canvas.focus();
  });
  canvas.addEventListener('dblclick', toggleFullscreen);
  canvas.addEventListener('click', () => canvas.focus());

  // ---- loading -------------------------------------------------------------

  updateControls();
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
    sound = prepareAudio();
    when = module._vz_when_create();
    timeline = makeTimeline(timelineElement, {
      frames: showFrames(), actStarts: [1, 2, 3, 4].map((a) => module._vz_act_start(a)), valueText: momentValue, seek: seekTo,
      // A pointer's seek done, the keys go back to the show (and the bar may hide).
      released: () => canvas.focus(),
    });
    startDroneStates();
    const from = linkedFrame();
    status.state = 'ready';
    play.disabled = false;
    play.textContent = 'Play';
    message.textContent = 'Click, tap, Enter or Space to start; Esc ends the show.';
    if (from > 1) {
      status.startFrame = from;
      play.textContent = `Play from ${momentText(from)}`;
      message.textContent = `Ready to play from ${momentText(from)} (frame ${from}, act ${ACTS[module._vz_act_of(from) - 1]}). ` +
        message.textContent;
    }
    updateControls();
  }).catch((e) => fail('The show could not load: ' + e));
})();
