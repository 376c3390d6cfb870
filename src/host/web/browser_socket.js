// The calls' WebSockets, one for each call, with the call's heartbeat and the reason a dial
// failed; and the page's own address, which the page's modem dials by a call code.
mergeInto(LibraryManager.library, {
  $RLSocket__deps: ['rl_wake'],
  $RLSocket: {
    sockets: {},
    kMostQueued: 1 << 20,  // received bytes a call may hold in the page, unread
    nextSocket: 1,
    // The call's heartbeat, as the waiting program's modem has it (call_heartbeat.h): an empty
    // message this often, and a far side that beats but is silent this long has gone.
    kBeatInterval: 5000, kSilenceLimit: 15000,
    keepAlive: function(entry) {
      entry.heardAt = performance.now();
      // The first beat at once: the far side knows from the start that this page beats.
      try { entry.socket.send(new Uint8Array(0)); } catch (e) {}
      entry.beatTimer = setInterval(function() {
        if (entry.state !== 2) return clearInterval(entry.beatTimer);
        if (entry.beats && performance.now() - entry.heardAt >= RLSocket.kSilenceLimit) {
          clearInterval(entry.beatTimer);
          entry.state = 3;  // the game hears NO CARRIER, and shows OFFLINE
          // A call that can come back is not hung up: the close says it dropped.
          try { entry.socket.close(entry.resumable ? RLSocket.kDroppedClose : 1000); } catch (e) {}
          _rl_wake();
          return;
        }
        try { entry.socket.send(new Uint8Array(0)); } catch (e) {}
      }, RLSocket.kBeatInterval);
    },
    // Close codes of a call that can come back (line/virtual_modem/web/websocket_call.h): the page
    // leaves, perhaps to come back at once (a reload); the call dropped.
    kLeavingClose: 4000, kDroppedClose: 4001,
    // The protocols a call offers: a call that can come back, and the same dialled again.
    kOffered: [['riverlink', 'riverlink-resume'], ['riverlink-return']],
    // Why a dial failed; the same numbers as the modem's (line/page_modem/browser_socket.h).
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
      icon.onload = function() { told(RLSocket.kBusy); };
      icon.onerror = function() {
        fetch(site + '/', {mode: 'no-cors', cache: 'no-store'}).then(
            function() { told(RLSocket.kNoSuchPage); },
            function() {
              var literal = /^\[|^[0-9.]+$/.test(host) || host === 'localhost';
              told(literal ? RLSocket.kRefused : RLSocket.kNoAnswer);
            });
      };
      icon.src = site + '/favicon.png?probe=' + Date.now();
    },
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

  // Binary messages, each data byte a line byte.
  rl_socket_open__deps: ['$RLSocket', 'rl_wake'],
  rl_socket_open: function(url, returning) {
    var id = RLSocket.nextSocket++;
    var entry = {state: 1, received: [], offset: 0, queued: 0, socket: null, closeCode: 0};
    RLSocket.sockets[id] = entry;
    try {
      // A page that came over https may only open secure sockets.
      var address = UTF8ToString(url);
      if (location.protocol === 'https:') address = address.replace(/^ws:/, 'wss:');
      // The protocol tells a waiting Riverlink that another Riverlink's page calls it.
      // A Riverlink that can bring the call back after a drop answers with the second.
      var socket = new WebSocket(address, RLSocket.kOffered[returning ? 1 : 0]);
      socket.binaryType = 'arraybuffer';
      entry.socket = socket;
      socket.onopen = function() {
        entry.state = 2;
        entry.resumable = socket.protocol === 'riverlink-resume' || socket.protocol === 'riverlink-return';
        RLSocket.keepAlive(entry);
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
        if (entry.queued > RLSocket.kMostQueued) {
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
        if (entry.state === 1) return RLSocket.askWhyNoCall(entry, address);
        if (entry.state === 4) return;  // the error came first: the reason is being sought
        entry.state = 3;
        _rl_wake();
      };
    } catch (e) {
      entry.state = 3;
      entry.failure = RLSocket.kNoAnswer;
    }
    return id;
  },
  // Why the last dial of a call failed (the codes of rl_socket_failure), 0 while not known.
  rl_socket_failure__deps: ['$RLSocket'],
  rl_socket_failure: function(id) {
    var entry = RLSocket.sockets[id];
    return entry ? entry.failure || 0 : 0;
  },
  // 1 connecting (4: failed, the reason still sought), 2 open, 3 closed or failed, 0 none.
  rl_socket_state__deps: ['$RLSocket'],
  rl_socket_state: function(id) {
    var entry = RLSocket.sockets[id];
    return entry ? (entry.state === 4 ? 1 : entry.state) : 0;
  },
  // Takes what the browser has not yet sent: bytes queued in the page, for back-pressure.
  rl_socket_buffered__deps: ['$RLSocket'],
  rl_socket_buffered: function(id) {
    var entry = RLSocket.sockets[id];
    return entry && entry.socket ? entry.socket.bufferedAmount : 0;
  },
  rl_socket_send__deps: ['$RLSocket'],
  rl_socket_send: function(id, bytes, length) {
    var entry = RLSocket.sockets[id];
    if (!entry || entry.state !== 2) return 0;
    entry.socket.send(HEAPU8.slice(bytes, bytes + length));
    return length;
  },
  // Copies up to `size` received bytes into `out`; returns how many.
  rl_socket_take__deps: ['$RLSocket'],
  rl_socket_take: function(id, out, size) {
    var entry = RLSocket.sockets[id];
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
  rl_socket_resumable__deps: ['$RLSocket'],
  rl_socket_resumable: function(id) {
    var entry = RLSocket.sockets[id];
    return entry && entry.resumable ? 1 : 0;
  },
  // The close code the far side ended the call with (1000: it hung up); 0 for none.
  rl_socket_close_code__deps: ['$RLSocket'],
  rl_socket_close_code: function(id) {
    var entry = RLSocket.sockets[id];
    return entry ? entry.closeCode || 0 : 0;
  },
  rl_socket_pending__deps: ['$RLSocket'],
  rl_socket_pending: function(id) {
    var entry = RLSocket.sockets[id];
    return entry ? entry.received.length : 0;
  },
  rl_socket_close__deps: ['$RLSocket'],
  rl_socket_close: function(id) {
    var entry = RLSocket.sockets[id];
    if (!entry) return;
    delete RLSocket.sockets[id];
    clearInterval(entry.beatTimer);
    if (entry.socket) { try { entry.socket.close(1000); } catch (e) {} }
  },
  // Marks a call whose leaving the page must announce: its hang-up bytes go first, as when
  // the player presses F10.
  rl_socket_hang_up_bytes__deps: ['$RLSocket'],
  rl_socket_hang_up_bytes: function(id, bytes, length) {
    var entry = RLSocket.sockets[id];
    if (entry) entry.hangUp = length > 0 ? HEAPU8.slice(bytes, bytes + length) : null;
  },
  // Leaving the page in a call hangs up, so the browser asks first.
  $RLSocket__postset: 'addEventListener("beforeunload", function(event) {' +
      '  for (var id in RLSocket.sockets) { if (RLSocket.sockets[id].state === 2) {' +
      '    event.preventDefault(); event.returnValue = ""; return; } } });' +
      // A call that can come back is not hung up when the page goes: the page cannot tell a
      // reload from a close, so it says it is leaving, and the waiting side takes it back for a
      // while; one kept for going back to it (persisted) is only a drop.
      'addEventListener("pagehide", function(event) {' +
      '  for (var id in RLSocket.sockets) { var entry = RLSocket.sockets[id];' +
      '    if (entry.state !== 2) continue;' +
      '    try { if (entry.resumable) {' +
      '      entry.socket.close(event.persisted ? RLSocket.kDroppedClose : RLSocket.kLeavingClose); continue; }' +
      '      if (entry.hangUp) entry.socket.send(entry.hangUp);' +
      '      entry.socket.close(1000); } catch (e) {} } });',
});
