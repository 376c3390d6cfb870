// The program's sleep in the browser: it sleeps through Asyncify until a timer runs out or an
// event wakes it, and the browser runs its events meanwhile.
mergeInto(LibraryManager.library, {
  $RLWait: {
    finish: null,       // ends the sleep in progress, if any
    wakePending: false, // a wake came while nothing slept: the next sleep returns at once
    timer: 0,
    channel: null,      // a message to ourselves: a zero-length sleep without setTimeout's clamp
  },

  // Sleeps up to `ms` milliseconds (0: only lets the browser run its events; -1: no limit) and
  // returns 1 when woken by rl_wake, 0 when the time ran out.
  rl_wait__deps: ['$RLWait'],
  rl_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (RLWait.wakePending && ms !== 0) {
        RLWait.wakePending = false;
        wakeUp(1);
        return;
      }
      var done = false;
      RLWait.finish = function(woken) {
        if (done) return;
        done = true;
        RLWait.finish = null;
        clearTimeout(RLWait.timer);
        if (woken) RLWait.wakePending = false;
        wakeUp(woken);
      };
      if (ms === 0) {
        if (!RLWait.channel) {
          RLWait.channel = new MessageChannel();
          RLWait.channel.port1.onmessage = function() { if (RLWait.finish) RLWait.finish(RLWait.wakePending ? 1 : 0); };
        }
        RLWait.channel.port2.postMessage(0);
      } else if (ms > 0) {
        RLWait.timer = setTimeout(function() { if (RLWait.finish) RLWait.finish(0); }, ms);
      }
    });
  },

  // Ends the current sleep once the event that called this has finished.
  rl_wake__deps: ['$RLWait'],
  rl_wake: function() {
    RLWait.wakePending = true;
    Promise.resolve().then(function() { if (RLWait.finish) RLWait.finish(1); });
  },
});
