// The X display a start shows its window on.
#pragma once

// DISPLAY; nullptr, after one line on stderr, when it is unset or empty (the start then ends
// with status 1).
const char* StartDisplay();
