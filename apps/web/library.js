// SPDX-License-Identifier: GPL-3.0-or-later
// The one import the show's WebAssembly takes from the page: the wait before
// each frame. The page's pace function gets the frame and a function to call
// when the show may go on; calling it at once lets the show run on without
// being suspended. Called with a frame number, the show seeks there.
mergeInto(LibraryManager.library, {
  vz_pace_wait: function (frame) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['pace'](frame >>> 0, wakeUp);
    });
  },
});
