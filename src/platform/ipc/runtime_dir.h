// The runtime folder: where the lock files and the shared words of the user's processes meet.
//
// $TARNVIEW_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/tarnview, else /tmp/tarnview-<uid>.
// The folder is created 0700 when missing. It is refused (an empty result) when it is a symbolic
// link or no folder, belongs to another user, or others may write into it: a lock file there
// could then be held or replaced by someone else. A refused folder is named once per process in
// a warning on stderr.
#pragma once

#include <string>

// The checked runtime folder, without a trailing slash; empty when there is none to be had.
std::string RuntimeDir();
// The same without the warning, for a process that only looks for something there and leaves
// the saying to the program it becomes (the starter of the viewer program).
std::string RuntimeDirUnsaid();

// The lower-case SHA-256 hex digest of the text: the fixed hash that turns a name into a file
// name, so that no name ever becomes a path.
std::string NameHash(const std::string& text);
