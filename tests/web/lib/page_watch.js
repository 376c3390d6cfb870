// What a test or a measure watches in the page, put into it from outside before its own script
// runs, so that the page as shipped carries no test hooks: the frames it presents (and the
// time of the first), how long after a key its frame came, its saves reaching the browser's
// storage, its screenshots, its end, when each mouse-up happened and began to be handled, and
// the WebSockets it opened (its dials).
// All in window.riverlinkStats.
'use strict';

function watch() {
  const stats = window.riverlinkStats = {frames: 0, firstFrame: 0, lastKey: 0, keyToFrame: [],
                                         stored: 0, screenshots: [], ended: false, mouseUps: [],
                                         dials: 0};
  const OwnWebSocket = window.WebSocket;
  window.WebSocket = function(...args) {
    stats.dials++;
    return new OwnWebSocket(...args);
  };
  window.WebSocket.prototype = OwnWebSocket.prototype;
  addEventListener('keydown', () => { stats.lastKey = performance.now(); }, true);
  addEventListener('mouseup', (event) => {
    if (stats.mouseUps.length > 100) stats.mouseUps.shift();
    stats.mouseUps.push([performance.timeOrigin + event.timeStamp,
                         performance.timeOrigin + performance.now()]);
  }, true);
  // The page's Module object is caught as the page sets it, and its callbacks wrapped.
  const also = (module, name, watcher) => {
    const own = module[name];
    module[name] = function(...args) {
      watcher(...args);
      if (own) return own.apply(this, args);
    };
  };
  let module;
  Object.defineProperty(window, 'Module', {configurable: true, get: () => module, set: (m) => {
    module = m;
    if (!m || m.riverlinkWatched) return;
    m.riverlinkWatched = true;
    also(m, 'onPresent', () => {
      stats.frames++;
      if (!stats.firstFrame) stats.firstFrame = performance.now();
      if (stats.lastKey) {
        stats.keyToFrame.push(performance.now() - stats.lastKey);
        stats.lastKey = 0;
      }
    });
    also(m, 'onStored', () => { stats.stored++; });
    also(m, 'onScreenshot', (name) => { stats.screenshots.push(name); });
    also(m, 'onEnded', () => { stats.ended = true; });
  }});
}

// Puts the watch into every document `page` loads from now on.
function watchPage(page) {
  return page.evaluateOnNewDocument(watch);
}

module.exports = {watchPage};
