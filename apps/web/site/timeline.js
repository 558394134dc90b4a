// SPDX-License-Identifier: GPL-3.0-or-later
// The show's timeline on the control bar: the whole show with its four acts
// marked and the frame on screen. A click or a tap jumps there; a drag
// scrubs, the picture following the pointer; with the keyboard it is a
// slider, whose text value says the moment, the length and the act.
'use strict';

// `show`: { frames, actStarts, valueText(frame), seek(frame), released() }.
function makeTimeline(element, show) {
  const track = document.createElement('div');
  track.className = 'timeline-track';
  const played = document.createElement('div');
  played.className = 'timeline-played';
  track.append(played);
  for (const start of show.actStarts) {
    const mark = document.createElement('div');
    mark.className = 'timeline-act';
    mark.style.left = `${(100 * (start - 1)) / (show.frames - 1)}%`;
    track.append(mark);
  }
  element.append(track);
  element.setAttribute('role', 'slider');
  element.setAttribute('aria-label', 'Moment of the show');
  element.setAttribute('aria-valuemin', '1');
  element.setAttribute('aria-valuemax', String(show.frames));
  element.tabIndex = 0;

  let shown = 1;
  let dragging = null;  // the pointer's id while it drags

  function set(frame) {
    if (frame === shown && element.getAttribute('aria-valuenow')) return;
    shown = frame;
    played.style.width = `${(100 * (frame - 1)) / (show.frames - 1)}%`;
    element.setAttribute('aria-valuenow', String(frame));
    element.setAttribute('aria-valuetext', show.valueText(frame));
  }

  function frameAt(clientX) {
    const box = track.getBoundingClientRect();
    const along = box.width > 0 ? Math.min(1, Math.max(0, (clientX - box.left) / box.width)) : 0;
    return 1 + Math.round(along * (show.frames - 1));
  }

  element.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    element.focus();
    dragging = event.pointerId;
    element.setPointerCapture(event.pointerId);
    show.seek(frameAt(event.clientX));
  });
  element.addEventListener('pointermove', (event) => {
    if (dragging === event.pointerId) show.seek(frameAt(event.clientX));
  });
  const release = (event) => {
    if (dragging !== event.pointerId) return;
    dragging = null;
    if (element.hasPointerCapture(event.pointerId)) element.releasePointerCapture(event.pointerId);
    if (show.released) show.released();
  };
  element.addEventListener('pointerup', release);
  element.addEventListener('pointercancel', release);

  set(1);
  return { set, dragging: () => dragging !== null };
}
