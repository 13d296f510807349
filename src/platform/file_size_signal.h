#pragma once

// Makes a write past a file-size limit (ulimit -f) fail like a full disk instead of ending the
// process, so the program can say which file it could not write. Call first thing in main;
// nothing on Windows, which has no such signal.
void IgnoreFileSizeSignal();
