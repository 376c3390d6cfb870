// The loupe beside a finger that carries a piece, and the ring on the board around the point
// the piece will land on (finger_carry.h makes its picture).
mergeInto(LibraryManager.library, {
  $RLLoupe: {
    // CSS pixels between a fingertip and the loupe: more than a finger's half width.
    kFingerClearance: 44,
    kLandingColour: '#ffd700',
  },

  // The loupe goes above the fingertip, or beside it where the top of the window leaves no
  // room, never under the finger; both are only drawn while a finger carries.
  rl_carry_show__deps: ['$RLCanvas', '$RLLoupe'],
  rl_carry_show: function(pixels, span, left, top, landX, landY, fingerX, fingerY) {
    var canvas = RLCanvas.canvas();
    var loupe = document.getElementById('loupe'), landing = document.getElementById('landing');
    if (!canvas || !loupe || !landing) return;
    var rect = canvas.getBoundingClientRect();
    var sx = rect.width / 640, sy = rect.height / 480;
    if (loupe.width !== span || loupe.height !== span) loupe.width = loupe.height = span;
    var context = loupe.getContext('2d', {alpha: false});
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, span * span * 4);
    context.putImageData(new ImageData(bytes, span, span), 0, 0);
    // A frame just outside the landing point's picture, which stays whole inside it.
    context.strokeStyle = RLLoupe.kLandingColour;
    context.lineWidth = 1;
    context.strokeRect(landX - 21 - left + 0.5, landY - 21 - top + 0.5, 41, 41);
    // Twice the size the board shows, but never so small that a phone's loupe shows less than
    // the finger hides, nor so large that it covers the board.
    var size = Math.max(96, Math.min(176, 2 * span * sx));
    var x = rect.left + (fingerX + 0.5) * sx, y = rect.top + (fingerY + 0.5) * sy;
    var clear = RLLoupe.kFingerClearance, width = innerWidth, height = innerHeight;
    var at;
    if (y - clear - size >= 0) {
      at = {left: x - size / 2, top: y - clear - size};
    } else {
      var right = width - x >= x;
      at = {left: right ? x + clear : x - clear - size, top: y - size / 2};
    }
    at.left = Math.max(0, Math.min(width - size, at.left));
    at.top = Math.max(0, Math.min(height - size, at.top));
    var style = loupe.style;
    style.left = at.left + 'px';
    style.top = at.top + 'px';
    style.width = style.height = size + 'px';
    style.display = 'block';
    style = landing.style;
    style.left = (rect.left + (landX - 20) * sx) + 'px';
    style.top = (rect.top + (landY - 20) * sy) + 'px';
    style.width = (40 * sx) + 'px';
    style.height = (40 * sy) + 'px';
    style.display = 'block';
  },
  rl_carry_hide: function() {
    ['loupe', 'landing'].forEach(function(id) {
      var element = document.getElementById(id);
      if (element) element.style.display = 'none';
    });
  },
});
