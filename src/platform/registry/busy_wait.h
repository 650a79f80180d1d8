// How long a registry call waits for another program that holds the database locked.
//
// A call waits at most 2 seconds for the lock. When a wait runs out, the registry counts as busy
// for the next 10 seconds: calls in that time that find it locked wait only 20 ms (enough for
// another viewer's short write) and then fail (ERROR_REGISTRY_IO_FAILED), so a locked registry
// holds a start or an end back by little more than one wait, however many values it would have
// read; the callers go on with what they have. The first wait
// that runs out in a process says so on stderr, naming the file.
#pragma once

#include <sqlite3.h>

#include <string>

namespace tv::registry {

// Installs the wait on a connection to the registry file at `path`.
void InstallBusyWait(sqlite3* db, const std::string& path);

}  // namespace tv::registry
