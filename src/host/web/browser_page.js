// The page around the canvas: its own script (shell.html) hears when the program reads a line,
// waits for a key or ends, and the page goes to full screen and back.
mergeInto(LibraryManager.library, {
  rl_toggle_fullscreen: function() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      var page = document.getElementById('riverlink') || document.documentElement;
      if (page.requestFullscreen) page.requestFullscreen().catch(function() {});
    }
  },

  // Whether the program reads a line: a touch screen then offers a text field.
  rl_line_input: function(reading) {
    if (Module['onLineInput']) Module['onLineInput'](!!reading);
  },

  // Whether the program waits for a key: a touch screen then offers the digits too.
  rl_key_wait: function(waiting) {
    if (Module['onKeyWait']) Module['onKeyWait'](!!waiting);
  },

  rl_ended: function() {
    if (Module['onEnded']) Module['onEnded']();
  },
});
