// What the game keeps of a call that can come back, in this tab's storage: a reload of the tab
// finds it, another tab or window does not, and closing the tab forgets it.
mergeInto(LibraryManager.library, {
  $RLStorage: {
    kStorageKey: 'riverlink-call',
  },

  rl_keep_call__deps: ['$RLStorage'],
  rl_keep_call: function(text) {
    try {
      var note = UTF8ToString(text);
      if (note) sessionStorage.setItem(RLStorage.kStorageKey, note); else sessionStorage.removeItem(RLStorage.kStorageKey);
    } catch (e) {}
  },
  // Copies the kept note into `out` of `size` bytes; empty when there is none, or too long.
  rl_kept_call__deps: ['$RLStorage'],
  rl_kept_call: function(out, size) {
    var note = '';
    try { note = sessionStorage.getItem(RLStorage.kStorageKey) || ''; } catch (e) {}
    if (typeof note !== 'string' || lengthBytesUTF8(note) >= size) note = '';
    stringToUTF8(note, out, size);
  },
});
