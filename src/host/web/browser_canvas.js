// The emulated screen on the page's canvas: its frames, the browser's cursor over it, its size
// for the mouse, and a frame offered as a PNG download.
mergeInto(LibraryManager.library, {
  $RLCanvas: {
    canvas: function() { return document.getElementById('canvas'); },
  },

  // Shows `height` rows from `firstRow` of an RGBA frame of `width` x `fullHeight` pixels.
  rl_present__deps: ['$RLCanvas'],
  rl_present: function(pixels, width, fullHeight, firstRow, height) {
    var canvas = RLCanvas.canvas();
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== fullHeight) {
      canvas.width = width;
      canvas.height = fullHeight;
      if (Module['onFrameSize']) Module['onFrameSize'](width, fullHeight);
    }
    var context = canvas.getContext('2d', {alpha: false});
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels + firstRow * width * 4, width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), 0, firstRow);
    if (Module['onPresent']) Module['onPresent']();
  },

  // The browser's own cursor over the canvas, hidden where the program draws its pointer.
  rl_show_cursor__deps: ['$RLCanvas'],
  rl_show_cursor: function(shown) {
    var canvas = RLCanvas.canvas();
    if (canvas) canvas.style.cursor = shown ? 'default' : 'none';
  },

  // The canvas's size on the page in CSS pixels, for mapping the mouse to screen pixels.
  rl_canvas_size__deps: ['$RLCanvas'],
  rl_canvas_size: function(width, height) {
    var canvas = RLCanvas.canvas();
    var rect = canvas ? canvas.getBoundingClientRect() : {width: 0, height: 0};
    HEAPF64[width >> 3] = rect.width;
    HEAPF64[height >> 3] = rect.height;
  },

  // Offers an RGBA frame as a PNG download, encoded by the browser.
  rl_download_png: function(pixels, width, height) {
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4).slice();
    canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
    var now = new Date();
    var two = function(n) { return (n < 10 ? '0' : '') + n; };
    var name = 'riverlink-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) +
               '-' + two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds()) + '.png';
    canvas.toBlob(function(blob) {
      if (!blob) return;
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
      if (Module['onScreenshot']) Module['onScreenshot'](name);
    }, 'image/png');
  },
});
