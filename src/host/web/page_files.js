// The page's folders, before the program starts: the saved games live in the browser's
// IndexedDB, read in before the first frame and written back after every save (a save ends by
// renaming its finished file into place).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var folder = '/riverlink';
  FS.mkdir(folder);
  FS.mount(IDBFS, {}, folder);
  addRunDependency('saved-games');
  FS.syncfs(true, function(error) {
    if (error) console.warn('Riverlink: the saved games could not be read', error);
    removeRunDependency('saved-games');
  });
  var syncing = false, again = false;
  function store() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function(error) {
      syncing = false;
      if (error) console.warn('Riverlink: the saved games could not be stored', error);
      if (again) { again = false; store(); return; }
      if (Module['onStored']) Module['onStored']();
    });
  }
  var inFolder = function(path) { return String(path).indexOf(folder + '/') === 0; };
  var rename = FS.rename;
  FS.rename = function(from, to) {
    rename(from, to);
    if (inFolder(to)) store();
  };
  var unlink = FS.unlink;
  FS.unlink = function(path) {
    unlink(path);
    if (inFolder(path)) store();
  };
});
