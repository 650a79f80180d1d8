// The online-service hand-off: when the AOL or the CompuServe client is installed (its App Paths
// key below HKLM "Software\Microsoft\Windows\CurrentVersion\App Paths" names a file that opens
// for reading), the page goes to that client as its one argument and this process ends.
#pragma once

#include <string>

#include "platform/types.h"

BOOL IsAolInstalled();
BOOL IsCompuServeInstalled();

// Starts the installed client (AOL first) with the page as exactly one argument and ends the
// process through the normal exit with code 0, so the exit handlers run. Returns when neither
// client is installed or the start failed.
void HandOffToOnlineService(const std::string& strURL);
