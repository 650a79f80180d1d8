// The launcher's startup id: a launcher that shows a busy cursor or a "starting" entry for a
// program passes it in DESKTOP_STARTUP_ID and waits for the program's "remove:" message on the
// root window. Its ending "_TIME<n>" is the X server time of the user's action that started us.
#pragma once

#include <string>
#include <string_view>

// DESKTOP_STARTUP_ID as the process found it at the first call, which must come before the
// toolkit opens the display (it takes the variable out of the environment); empty when there
// was none.
const std::string& LauncherStartupId();

// The time an id carries after its last "_TIME"; 0 when it carries none (or not a number).
unsigned long StartupIdTime(std::string_view id);

// The X server time of the latest user action the process knows of: the launcher's (from its
// startup id) until the viewer's window takes a key or a click; 0 when none is known.
unsigned long LatestUserActionTime();
// A key or click the window took at that time (a later time than the one known).
void NoteUserAction(unsigned long time);
// Whether the viewer's window has taken a key or a click.
bool UserActedOnTheWindow();
