// The calls' WebSockets, one for each call, with the call's heartbeat and the reason a dial
// failed; and the page's own address, which the page's modem dials by a call code. A call with
// a code is sealed (docs/sealed_calls.md, over RiverlinkSealed, the bundle of host/web/sealed):
// the exchange runs first, and every byte after it travels in records inside the messages.
mergeInto(LibraryManager.library, {
  $RLSocket__deps: ['rl_wake'],
  $RLSocket: {
    sockets: {},
    kMostQueued: 1 << 20,  // received bytes a call may hold in the page, unread
    nextSocket: 1,
    // The call's heartbeat, as the waiting program's modem has it (hayes/call_times.h): an empty
    // message this often, and a far side that beats but is silent this long has gone.
    kBeatInterval: 5000, kSilenceLimit: 45000,
    // Tests only: both divided as RIVERLINK_TEST_TIME_DIVISOR divides the programs' call times,
    // by a whole number that a test's browser driver puts on the window before the page starts
    // (no link or setting of a user's can). Anything else there is refused, loudly.
    timeDivisor: function() {
      var text = globalThis['riverlinkTestTimeDivisor'];
      if (text === undefined) return 1;
      if (!/^[0-9]{1,4}$/.test(text) || +text < 2 || +text > 1000) {
        console.error('riverlinkTestTimeDivisor must be a whole number from 2 to 1000: ignored');
        return 1;
      }
      console.warn('for tests, the call times are ' + text + " times shorter than a user's");
      return +text;
    },
    keepAlive: function(entry) {
      var divisor = RLSocket.timeDivisor();
      entry.heardAt = performance.now();
      // The first beat at once: the far side knows from the start that this page beats.
      RLSocket.beat(entry);
      entry.beatTimer = setInterval(function() {
        if (entry.state !== 2) return clearInterval(entry.beatTimer);
        if (entry.beats && performance.now() - entry.heardAt >= RLSocket.kSilenceLimit / divisor) {
          clearInterval(entry.beatTimer);
          entry.state = 3;  // the game hears NO CARRIER, and shows OFFLINE
          // A call that can come back is not hung up: the close says it dropped.
          try { entry.socket.close(entry.resumable ? RLSocket.kDroppedClose : 1000); } catch (e) {}
          _rl_wake();
          return;
        }
        RLSocket.beat(entry);
      }, RLSocket.kBeatInterval / divisor);
    },
    // A heartbeat: an empty message, or in a sealed call an H record with the count of data
    // records the page received and its board's digest (docs/sealed_calls.md).
    beat: function(entry) {
      try {
        if (!entry.session) return entry.socket.send(new Uint8Array(0));
        var payload = new Uint8Array(entry.digest ? 16 : 8);
        var view = new DataView(payload.buffer);
        view.setUint32(0, Math.floor((entry.dataHeard || 0) / 4294967296));
        view.setUint32(4, (entry.dataHeard || 0) >>> 0);
        if (entry.digest) { view.setUint32(8, entry.digest[0]); view.setUint32(12, entry.digest[1]); }
        entry.socket.send(entry.session.send.seal('H', payload));
      } catch (e) {}
    },
    // The far side's board digest from its heartbeat's payload: none when it carries none.
    hearBeat: function(entry, payload) {
      entry.beats = true;
      if (payload.length === 0) return;
      var view = new DataView(payload.buffer, payload.byteOffset, payload.length);
      entry.farDigest = payload.length === 16 ? [view.getUint32(8), view.getUint32(12)] : null;
    },
    // Line bytes for the far side: the message's bytes, or in a sealed call D records.
    sendLine: function(entry, bytes) {
      entry.socket.send(entry.session ? entry.session.send.seal('D', bytes) : bytes);
    },
    // Hangs up: in a sealed call the E record first (the close alone may be anybody's), and the
    // call's return secret is forgotten.
    hangUp: function(entry) {
      try {
        if (entry.session) entry.socket.send(entry.session.send.seal('E'));
        entry.socket.close(1000);
      } catch (e) {}
      RLSocket.forgetReturn(entry);
    },
    // Close codes of a call that can come back (line/virtual_modem/web/websocket_call.h): the page
    // leaves, perhaps to come back at once (a reload); the call dropped.
    kLeavingClose: 4000, kDroppedClose: 4001,
    // The protocols a call offers: a call that can come back, and the same dialled again.
    kOffered: [['riverlink', 'riverlink-resume'], ['riverlink-return']],
    // Why a dial failed; the same numbers as the modem's (line/page_modem/browser_socket.h).
    kNoAnswer: 1, kRefused: 2, kBusy: 3, kNoSuchPage: 4, kWrongCode: 5, kCallOver: 6,
    // A sealed call names its own protocol beside the plain call's resume or return (the
    // answer names the first alone): the exchange tells the rest.
    kSealedOffered: [['riverlink-sealed', 'riverlink-resume'], ['riverlink-sealed', 'riverlink-return']],
    // A call ends as a dial that failed for `failure`.
    failed: function(entry, failure) {
      entry.failure = failure;
      entry.state = 3;
      try { entry.socket.close(1000); } catch (e) {}
      _rl_wake();
    },
    // A sealed call that broke (a record that did not open, or its end without an E record):
    // a drop, and the far side is told so.
    dropped: function(entry) {
      entry.state = 3;
      entry.closeCode = RLSocket.kDroppedClose;
      try { entry.socket.close(RLSocket.kDroppedClose); } catch (e) {}
      _rl_wake();
    },
    // The return secret of a call that can come back, in this tab's storage under a name of
    // that call's own (its address and code), so that a reload of the tab can bring it back.
    keepReturn: function(entry) {
      var hex = Array.from(entry.session.returnSecret, function(b) {
        return (b < 16 ? '0' : '') + b.toString(16);
      }).join('');
      try { sessionStorage.setItem(entry.keeping, hex); } catch (e) {}
    },
    keptReturn: function(entry) {
      var hex = null;
      try { hex = sessionStorage.getItem(entry.keeping); } catch (e) {}
      if (typeof hex !== 'string' || !/^[0-9a-f]{64}$/.test(hex)) return null;
      return new Uint8Array(hex.match(/../g).map(function(pair) { return parseInt(pair, 16); }));
    },
    forgetReturn: function(entry) {
      if (!entry.keeping) return;
      try { sessionStorage.removeItem(entry.keeping); } catch (e) {}
    },
    // The far side's bytes of a sealed call: its answer to the exchange, then records.
    sealedBytes: function(entry, bytes) {
      if (entry.exchange) {
        var heard = new Uint8Array(entry.heard.length + bytes.length);
        heard.set(entry.heard);
        heard.set(bytes, entry.heard.length);
        entry.heard = heard;
        var exchange = entry.exchange;
        var state = exchange.hear(heard);
        if (state === 'incomplete') return;
        entry.exchange = null;
        entry.heard = null;
        if (state === 'busy') return RLSocket.failed(entry, RLSocket.kBusy);
        if (state === 'over') return RLSocket.failed(entry, RLSocket.kCallOver);
        if (state === 'wrongCode') return RLSocket.failed(entry, RLSocket.kWrongCode);
        // No Riverlink's answer, or one that holds nothing of this call.
        if (state !== 'through') {
          return RLSocket.failed(entry, entry.returning ? RLSocket.kBusy : RLSocket.kNoSuchPage);
        }
        entry.session = exchange.session;
        try { entry.socket.send(entry.returning ? exchange.proof : exchange.confirmation); } catch (e) {}
        // A call brought back is up at once; a fresh one waits for the answerer's word.
        if (entry.returning) RLSocket.opened(entry, true);
        bytes = heard.subarray(exchange.used);
      }
      var opener = entry.session.receive;
      opener.feed(bytes);
      for (;;) {
        var record;
        try { record = opener.next(); } catch (e) { return RLSocket.dropped(entry); }
        if (!record) return;
        if (entry.state === 1) {
          if (record.type === 'A' || record.type === 'R') RLSocket.opened(entry, record.type === 'R');
          else if (record.type === 'B') return RLSocket.failed(entry, RLSocket.kBusy);
          else if (record.type !== 'H') return RLSocket.failed(entry, RLSocket.kNoSuchPage);
        } else if (record.type === 'D') {
          entry.dataHeard = (entry.dataHeard || 0) + 1;
          if (!RLSocket.received(entry, record.payload)) return;
        } else if (record.type === 'H') {
          RLSocket.hearBeat(entry, record.payload);
        } else if (record.type === 'E') {
          // The far side hung up: the close the game hears is a hang-up's.
          entry.state = 3;
          entry.closeCode = 1000;
          RLSocket.forgetReturn(entry);
          try { entry.socket.close(1000); } catch (e) {}
          _rl_wake();
          return;
        } else {
          return RLSocket.dropped(entry);  // a verdict in the middle of the call: broken
        }
      }
    },
    opened: function(entry, resumable) {
      entry.state = 2;
      entry.resumable = resumable;
      if (entry.session && resumable) RLSocket.keepReturn(entry);
      RLSocket.keepAlive(entry);
      _rl_wake();
    },
    // Line bytes from the far side. A browser cannot slow a sender down: a peer that sends far
    // more than the game reads is cut off before the page's memory runs out.
    received: function(entry, bytes) {
      entry.queued += bytes.length;
      if (entry.queued > RLSocket.kMostQueued) {
        entry.state = 3;
        entry.received = [];
        try { entry.socket.close(1008); } catch (e) {}
        _rl_wake();
        return false;
      }
      entry.received.push(bytes);
      _rl_wake();
      return true;
    },
    // A browser tells a page nothing of why a WebSocket failed. So the address is asked again
    // as a web server: a Riverlink serves its icon (it took no call: busy, or its wait ended),
    // another server answers something (no Riverlink there), and where nothing answers an
    // address refused the connection; a name may not be known at all.
    askWhyNoCall: function(entry, address) {
      entry.state = 4;  // failed, reason still unknown
      // The site of the call's address, whatever its path.
      var site = address.replace(/^ws/, 'http'), host = '';
      try {
        var parsed = new URL(site);
        site = parsed.origin;
        host = parsed.hostname;
      } catch (e) {}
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

  // The call code the page's link carried in its fragment ("#K7P4QX"), which no request sends
  // (the page's first script moved the code of an old link's path there).
  rl_page_code: function(out, size) {
    stringToUTF8((location.hash || '').replace(/^#/, ''), out, size);
  },

  // Binary messages: each data byte a line byte, or in a sealed call the exchange and records.
  rl_socket_open__deps: ['$RLSocket', 'rl_wake'],
  rl_socket_open: function(url, code, returning) {
    var id = RLSocket.nextSocket++;
    var entry = {state: 1, received: [], offset: 0, queued: 0, socket: null, closeCode: 0,
                 returning: !!returning};
    RLSocket.sockets[id] = entry;
    try {
      // A page that came over https may only open secure sockets.
      var address = UTF8ToString(url);
      if (location.protocol === 'https:') address = address.replace(/^ws:/, 'wss:');
      var letters = UTF8ToString(code);
      var sealed = letters !== '';
      if (sealed) {
        entry.keeping = RiverlinkSealed.keepingName(address, letters);
        if (returning) {
          var secret = RLSocket.keptReturn(entry);
          // Nothing kept of the call (another tab, say): it cannot come back from here.
          if (!secret) {
            entry.state = 3;
            entry.failure = RLSocket.kBusy;
            return id;
          }
          entry.exchange = new RiverlinkSealed.CallerReturn(secret);
        } else {
          // Every call offers to come back after a drop; the answerer's first record tells.
          entry.exchange = new RiverlinkSealed.CallerExchange(letters, true);
        }
        entry.heard = new Uint8Array(0);
      }
      // The protocol tells a waiting Riverlink that another Riverlink's page calls it. In a
      // plain call, a Riverlink that can bring the call back after a drop answers with the second.
      var socket = new WebSocket(
          address, (sealed ? RLSocket.kSealedOffered : RLSocket.kOffered)[returning ? 1 : 0]);
      socket.binaryType = 'arraybuffer';
      entry.socket = socket;
      socket.onopen = function() {
        if (sealed) {
          // The exchange first; the call is open once it is through (and, for a fresh call,
          // the answerer said so).
          try { socket.send(entry.exchange.greeting); } catch (e) {}
          return;
        }
        RLSocket.opened(entry, socket.protocol === 'riverlink-resume' || socket.protocol === 'riverlink-return');
      };
      socket.onmessage = function(event) {
        if (!(event.data instanceof ArrayBuffer) || entry.state === 3 || entry.state === 4) return;
        if (sealed) {
          if (entry.state === 2) entry.heardAt = performance.now();
          return RLSocket.sealedBytes(entry, new Uint8Array(event.data));
        }
        if (entry.state !== 2) return;
        entry.heardAt = performance.now();
        if (event.data.byteLength === 0) {
          entry.beats = true;  // a heartbeat: no line byte
          return;
        }
        RLSocket.received(entry, new Uint8Array(event.data));
      };
      socket.onclose = socket.onerror = function(event) {
        if (event && event.type === 'close') entry.closeCode = event.code;
        if (entry.state === 1) return RLSocket.askWhyNoCall(entry, address);
        if (entry.state === 4 || entry.state === 3) return;  // its end is known already
        // A sealed call's end without its E record is a drop, whatever the close says.
        if (sealed) entry.closeCode = RLSocket.kDroppedClose;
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
    RLSocket.sendLine(entry, HEAPU8.slice(bytes, bytes + length));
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
  // This side's board digest for the call's heartbeat, as two 32-bit halves (`has` 0: none).
  rl_socket_set_digest__deps: ['$RLSocket'],
  rl_socket_set_digest: function(id, has, high, low) {
    var entry = RLSocket.sockets[id];
    if (entry) entry.digest = has ? [high >>> 0, low >>> 0] : null;
  },
  // The far side's last digest heard, into `out` (two 32-bit halves): 1, or 0 for none.
  rl_socket_far_digest__deps: ['$RLSocket'],
  rl_socket_far_digest: function(id, out) {
    var entry = RLSocket.sockets[id];
    if (!entry || !entry.farDigest) return 0;
    HEAPU32[out >> 2] = entry.farDigest[0];
    HEAPU32[(out >> 2) + 1] = entry.farDigest[1];
    return 1;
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
    // An open call is hung up; one that ended already (a drop) keeps what brings it back.
    if (entry.state === 2) return RLSocket.hangUp(entry);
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
      '      if (entry.hangUp) RLSocket.sendLine(entry, entry.hangUp);' +
      '    } catch (e) {}' +
      '    RLSocket.hangUp(entry); } });',
});
