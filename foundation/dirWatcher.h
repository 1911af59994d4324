#pragma once
// Logs the changes in the program's folder tree ("file added '%s'", "file removed '%s'",
// "file changed '%s'", names relative to the folder). Game only; main thread only.

// Opens baseDir for watching and starts the first read. A folder that cannot be opened leaves
// the watcher inactive.
void openDirWatcher();
// Never blocks: logs what the last read brought and starts the next one.
void pollDirWatcher();
void closeDirWatcher();
