// The browser's side of the web host and the page's modem: sleeping until something happens,
// the canvas, the speaker, downloads and the WebSockets of the calls. The program calls these
// functions; nothing here calls into the program, so no event can run game code re-entrantly.
mergeInto(LibraryManager.library, {
  $RL: {
    finish: null,       // ends the sleep in progress, if any
    wakePending: false, // a wake came while nothing slept: the next sleep returns at once
    timer: 0,
    channel: null,      // a message to ourselves: a zero-length sleep without setTimeout's clamp
    audio: null,
    oscillator: null,
    audioRest: 0,
    sockets: {},
    kMostQueued: 1 << 20,  // received bytes a call may hold in the page, unread
    nextSocket: 1,
    // A running audio context keeps the browser's audio thread busy: a second after the last
    // tone, however it ended, it sleeps again.
    restAudio: function() {
      clearTimeout(RL.audioRest);
      RL.audioRest = setTimeout(function() {
        var audio = Module['audioContext'];
        if (!RL.oscillator && audio && audio.state === 'running') audio.suspend().catch(function() {});
      }, 1000);
    },
    // The call's heartbeat, as the waiting program's modem has it (call_heartbeat.h): an empty
    // message this often, and a far side that beats but is silent this long has gone.
    kBeatInterval: 5000, kSilenceLimit: 15000,
    keepAlive: function(entry) {
      entry.heardAt = performance.now();
      // The first beat at once: the far side knows from the start that this page beats.
      try { entry.socket.send(new Uint8Array(0)); } catch (e) {}
      entry.beatTimer = setInterval(function() {
        if (entry.state !== 2) return clearInterval(entry.beatTimer);
        if (entry.beats && performance.now() - entry.heardAt >= RL.kSilenceLimit) {
          clearInterval(entry.beatTimer);
          entry.state = 3;  // the game hears NO CARRIER, and shows OFFLINE
          // A call that can come back is not hung up: the close says it dropped.
          try { entry.socket.close(entry.resumable ? RL.kDroppedClose : 1000); } catch (e) {}
          _rl_wake();
          return;
        }
        try { entry.socket.send(new Uint8Array(0)); } catch (e) {}
      }, RL.kBeatInterval);
    },
    // Close codes of a call that can come back (virtual_modem/websocket_call.h): the page leaves,
    // perhaps to come back at once (a reload); the call dropped.
    kLeavingClose: 4000, kDroppedClose: 4001,
    // The protocols a call offers: a call that can come back, and the same dialled again.
    kOffered: [['riverlink', 'riverlink-resume'], ['riverlink-return']],
    kStorageKey: 'riverlink-call',
    // Why a dial failed; the same numbers as the modem's (virtual_modem/browser_socket.h).
    kNoAnswer: 1, kRefused: 2, kBusy: 3, kNoSuchPage: 4,
    // A browser tells a page nothing of why a WebSocket failed. So the address is asked again
    // as a web server: a Riverlink serves its icon (it took no call: busy, or its wait ended),
    // another server answers something (no Riverlink there), and where nothing answers an
    // address refused the connection; a name may not be known at all.
    askWhyNoCall: function(entry, address) {
      entry.state = 4;  // failed, reason still unknown
      var site = address.replace(/^ws/, 'http').replace(/\/call$/, '');
      var host = site.replace(/^https?:\/\//, '').replace(/:[0-9]+$/, '');
      var told = function(failure) {
        if (entry.state !== 4) return;
        entry.failure = failure;
        entry.state = 3;
        _rl_wake();
      };
      var icon = new Image();
      icon.onload = function() { told(RL.kBusy); };
      icon.onerror = function() {
        fetch(site + '/', {mode: 'no-cors', cache: 'no-store'}).then(
            function() { told(RL.kNoSuchPage); },
            function() {
              var literal = /^\[|^[0-9.]+$/.test(host) || host === 'localhost';
              told(literal ? RL.kRefused : RL.kNoAnswer);
            });
      };
      icon.src = site + '/favicon.png?probe=' + Date.now();
    },
    canvas: function() { return document.getElementById('canvas'); },
    // CSS pixels between a fingertip and the loupe: more than a finger's half width.
    kFingerClearance: 44,
    kLandingColour: '#ffd700',
    image: null,
  },

  // Sleeps up to `ms` milliseconds (0: only lets the browser run its events; -1: no limit) and
  // returns 1 when woken by rl_wake, 0 when the time ran out.
  rl_wait__deps: ['$RL'],
  rl_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (RL.wakePending && ms !== 0) {
        RL.wakePending = false;
        wakeUp(1);
        return;
      }
      var done = false;
      RL.finish = function(woken) {
        if (done) return;
        done = true;
        RL.finish = null;
        clearTimeout(RL.timer);
        if (woken) RL.wakePending = false;
        wakeUp(woken);
      };
      if (ms === 0) {
        if (!RL.channel) {
          RL.channel = new MessageChannel();
          RL.channel.port1.onmessage = function() { if (RL.finish) RL.finish(RL.wakePending ? 1 : 0); };
        }
        RL.channel.port2.postMessage(0);
      } else if (ms > 0) {
        RL.timer = setTimeout(function() { if (RL.finish) RL.finish(0); }, ms);
      }
    });
  },

  // Ends the current sleep once the event that called this has finished.
  rl_wake__deps: ['$RL'],
  rl_wake: function() {
    RL.wakePending = true;
    Promise.resolve().then(function() { if (RL.finish) RL.finish(1); });
  },

  // Shows `height` rows from `firstRow` of an RGBA frame of `width` x `fullHeight` pixels.
  rl_present__deps: ['$RL'],
  rl_present: function(pixels, width, fullHeight, firstRow, height) {
    var canvas = RL.canvas();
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
  rl_show_cursor__deps: ['$RL'],
  rl_show_cursor: function(shown) {
    var canvas = RL.canvas();
    if (canvas) canvas.style.cursor = shown ? 'default' : 'none';
  },

  // The canvas's size on the page in CSS pixels, for mapping the mouse to screen pixels.
  rl_canvas_size__deps: ['$RL'],
  rl_canvas_size: function(width, height) {
    var canvas = RL.canvas();
    var rect = canvas ? canvas.getBoundingClientRect() : {width: 0, height: 0};
    HEAPF64[width >> 3] = rect.width;
    HEAPF64[height >> 3] = rect.height;
  },

  rl_toggle_fullscreen: function() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      var page = document.getElementById('riverlink') || document.documentElement;
      if (page.requestFullscreen) page.requestFullscreen().catch(function() {});
    }
  },

  // The loupe beside a finger that carries a piece, and the ring on the board around the point
  // the piece will land on. The loupe goes above the fingertip, or beside it where the top of
  // the window leaves no room, never under the finger; both are only drawn while a finger carries.
  rl_carry_show__deps: ['$RL'],
  rl_carry_show: function(pixels, span, left, top, landX, landY, fingerX, fingerY) {
    var canvas = RL.canvas();
    var loupe = document.getElementById('loupe'), landing = document.getElementById('landing');
    if (!canvas || !loupe || !landing) return;
    var rect = canvas.getBoundingClientRect();
    var sx = rect.width / 640, sy = rect.height / 480;
    if (loupe.width !== span || loupe.height !== span) loupe.width = loupe.height = span;
    var context = loupe.getContext('2d', {alpha: false});
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, span * span * 4);
    context.putImageData(new ImageData(bytes, span, span), 0, 0);
    // A frame just outside the landing point's picture, which stays whole inside it.
    context.strokeStyle = RL.kLandingColour;
    context.lineWidth = 1;
    context.strokeRect(landX - 21 - left + 0.5, landY - 21 - top + 0.5, 41, 41);
    // Twice the size the board shows, but never so small that a phone's loupe shows less than
    // the finger hides, nor so large that it covers the board.
    var size = Math.max(96, Math.min(176, 2 * span * sx));
    var x = rect.left + (fingerX + 0.5) * sx, y = rect.top + (fingerY + 0.5) * sy;
    var clear = RL.kFingerClearance, width = innerWidth, height = innerHeight;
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

  // Whether the program reads a line: a touch screen then offers a text field.
  rl_line_input: function(reading) {
    if (Module['onLineInput']) Module['onLineInput'](!!reading);
  },

  // Whether the program waits for a key: a touch screen then offers the digits too.
  rl_key_wait: function(waiting) {
    if (Module['onKeyWait']) Module['onKeyWait'](!!waiting);
  },

  // The speaker. The audio context may only start after the user's first key or click, which
  // the page's start-up script waits for; until then tones are silent.
  // Between tones the audio context is suspended: a running one costs the tab CPU even in
  // silence.
  rl_tone__deps: ['$RL'],
  rl_tone: function(hz, ms) {
    var audio = Module['audioContext'];
    if (!audio || audio.state === 'closed') return;
    if (RL.oscillator) { try { RL.oscillator.stop(); } catch (e) {} RL.oscillator = null; }
    if (hz <= 0 || hz > 20000) return RL.restAudio();
    clearTimeout(RL.audioRest);
    if (audio.state === 'suspended') audio.resume().catch(function() {});
    var oscillator = audio.createOscillator();
    var gain = audio.createGain();
    oscillator.type = 'square';  // the browser band-limits its square wave
    oscillator.frequency.value = hz;
    gain.gain.value = 0.06;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start();
    oscillator.stop(audio.currentTime + ms / 1000);
    oscillator.onended = function() {
      if (RL.oscillator === oscillator) RL.oscillator = null;
      if (!RL.oscillator) RL.restAudio();
    };
    RL.oscillator = oscillator;
  },
  rl_tone_stop__deps: ['$RL'],
  rl_tone_stop: function() {
    if (RL.oscillator) { try { RL.oscillator.stop(); } catch (e) {} RL.oscillator = null; }
    RL.restAudio();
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

  // The address the page came from (host:port), written into `out` of `size` bytes.
  rl_page_host: function(out, size) {
    var host = location.host;
    if (host && host.indexOf(':') < 0 && !host.endsWith(']')) {
      host += ':' + (location.protocol === 'https:' ? 443 : 80);
    }
    stringToUTF8(host || '', out, size);
  },

  // The path of the page's link ("/K7P4QX": the call code of the wait that served it).
  rl_page_path: function(out, size) {
    stringToUTF8(location.pathname || '', out, size);
  },

  rl_ended: function() {
    if (Module['onEnded']) Module['onEnded']();
  },

  // WebSockets, one for each call; binary messages, each data byte a line byte.
  rl_socket_open__deps: ['$RL', 'rl_wake'],
  rl_socket_open: function(url, returning) {
    var id = RL.nextSocket++;
    var entry = {state: 1, received: [], offset: 0, queued: 0, socket: null, closeCode: 0};
    RL.sockets[id] = entry;
    try {
      // A page that came over https may only open secure sockets.
      var address = UTF8ToString(url);
      if (location.protocol === 'https:') address = address.replace(/^ws:/, 'wss:');
      // The protocol tells a waiting Riverlink that another Riverlink's page calls it.
      // A Riverlink that can bring the call back after a drop answers with the second.
      var socket = new WebSocket(address, RL.kOffered[returning ? 1 : 0]);
      socket.binaryType = 'arraybuffer';
      entry.socket = socket;
      socket.onopen = function() {
        entry.state = 2;
        entry.resumable = socket.protocol === 'riverlink-resume' || socket.protocol === 'riverlink-return';
        RL.keepAlive(entry);
        _rl_wake();
      };
      socket.onmessage = function(event) {
        if (!(event.data instanceof ArrayBuffer) || entry.state !== 2) return;
        entry.heardAt = performance.now();
        if (event.data.byteLength === 0) {
          entry.beats = true;  // a heartbeat: no line byte
          return;
        }
        // A browser cannot slow a sender down: a peer that sends far more than the game
        // reads is cut off before the page's memory runs out.
        entry.queued += event.data.byteLength;
        if (entry.queued > RL.kMostQueued) {
          entry.state = 3;
          entry.received = [];
          try { socket.close(1008); } catch (e) {}
        } else {
          entry.received.push(new Uint8Array(event.data));
        }
        _rl_wake();
      };
      socket.onclose = socket.onerror = function(event) {
        if (event && event.type === 'close') entry.closeCode = event.code;
        if (entry.state === 1) return RL.askWhyNoCall(entry, address);
        if (entry.state === 4) return;  // the error came first: the reason is being sought
        entry.state = 3;
        _rl_wake();
      };
    } catch (e) {
      entry.state = 3;
      entry.failure = RL.kNoAnswer;
    }
    return id;
  },
  // Why the last dial of a call failed (the codes of rl_socket_failure), 0 while not known.
  rl_socket_failure__deps: ['$RL'],
  rl_socket_failure: function(id) {
    var entry = RL.sockets[id];
    return entry ? entry.failure || 0 : 0;
  },
  // 1 connecting (4: failed, the reason still sought), 2 open, 3 closed or failed, 0 none.
  rl_socket_state__deps: ['$RL'],
  rl_socket_state: function(id) {
    var entry = RL.sockets[id];
    return entry ? (entry.state === 4 ? 1 : entry.state) : 0;
  },
  // Takes what the browser has not yet sent: bytes queued in the page, for back-pressure.
  rl_socket_buffered__deps: ['$RL'],
  rl_socket_buffered: function(id) {
    var entry = RL.sockets[id];
    return entry && entry.socket ? entry.socket.bufferedAmount : 0;
  },
  rl_socket_send__deps: ['$RL'],
  rl_socket_send: function(id, bytes, length) {
    var entry = RL.sockets[id];
    if (!entry || entry.state !== 2) return 0;
    entry.socket.send(HEAPU8.slice(bytes, bytes + length));
    return length;
  },
  // Copies up to `size` received bytes into `out`; returns how many.
  rl_socket_take__deps: ['$RL'],
  rl_socket_take: function(id, out, size) {
    var entry = RL.sockets[id];
    if (!entry) return 0;
    var taken = 0;
    while (taken < size && entry.received.length) {
      var first = entry.received[0];
      var n = Math.min(size - taken, first.length - entry.offset);
      HEAPU8.set(first.subarray(entry.offset, entry.offset + n), out + taken);
      taken += n;
      entry.offset += n;
      entry.queued -= n;
      if (entry.offset === first.length) { entry.received.shift(); entry.offset = 0; }
    }
    return taken;
  },
  // 1 when the open call can come back after a drop (the far side said so), else 0.
  rl_socket_resumable__deps: ['$RL'],
  rl_socket_resumable: function(id) {
    var entry = RL.sockets[id];
    return entry && entry.resumable ? 1 : 0;
  },
  // The close code the far side ended the call with (1000: it hung up); 0 for none.
  rl_socket_close_code__deps: ['$RL'],
  rl_socket_close_code: function(id) {
    var entry = RL.sockets[id];
    return entry ? entry.closeCode || 0 : 0;
  },
  // What the game keeps of a call that can come back, in this tab's storage: a reload of the
  // tab finds it, another tab or window does not, and closing the tab forgets it.
  rl_keep_call__deps: ['$RL'],
  rl_keep_call: function(text) {
    try {
      var note = UTF8ToString(text);
      if (note) sessionStorage.setItem(RL.kStorageKey, note); else sessionStorage.removeItem(RL.kStorageKey);
    } catch (e) {}
  },
  // Copies the kept note into `out` of `size` bytes; empty when there is none, or too long.
  rl_kept_call__deps: ['$RL'],
  rl_kept_call: function(out, size) {
    var note = '';
    try { note = sessionStorage.getItem(RL.kStorageKey) || ''; } catch (e) {}
    if (typeof note !== 'string' || lengthBytesUTF8(note) >= size) note = '';
    stringToUTF8(note, out, size);
  },
  rl_socket_pending__deps: ['$RL'],
  rl_socket_pending: function(id) {
    var entry = RL.sockets[id];
    return entry ? entry.received.length : 0;
  },
  rl_socket_close__deps: ['$RL'],
  rl_socket_close: function(id) {
    var entry = RL.sockets[id];
    if (!entry) return;
    delete RL.sockets[id];
    clearInterval(entry.beatTimer);
    if (entry.socket) { try { entry.socket.close(1000); } catch (e) {} }
  },
  // Marks a call whose leaving the page must announce: its hang-up bytes go first, as when
  // the player presses F10.
  rl_socket_hang_up_bytes__deps: ['$RL'],
  rl_socket_hang_up_bytes: function(id, bytes, length) {
    var entry = RL.sockets[id];
    if (entry) entry.hangUp = length > 0 ? HEAPU8.slice(bytes, bytes + length) : null;
  },
  // Leaving the page in a call hangs up, so the browser asks first.
  $RL__postset: 'addEventListener("beforeunload", function(event) {' +
      '  for (var id in RL.sockets) { if (RL.sockets[id].state === 2) {' +
      '    event.preventDefault(); event.returnValue = ""; return; } } });' +
      // A call that can come back is not hung up when the page goes: the page cannot tell a
      // reload from a close, so it says it is leaving, and the waiting side takes it back for a
      // while; one kept for going back to it (persisted) is only a drop.
      'addEventListener("pagehide", function(event) {' +
      '  for (var id in RL.sockets) { var entry = RL.sockets[id];' +
      '    if (entry.state !== 2) continue;' +
      '    try { if (entry.resumable) {' +
      '      entry.socket.close(event.persisted ? RL.kDroppedClose : RL.kLeavingClose); continue; }' +
      '      if (entry.hangUp) entry.socket.send(entry.hangUp);' +
      '      entry.socket.close(1000); } catch (e) {} } });',
});
