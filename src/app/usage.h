// What the viewer answers without a display: `tarnview --help` and `tarnview --version`.
#pragma once

#include <optional>

// When the one argument is --help or --version, prints the usage or "tarnview VERSION" and the
// copyright lines to stdout, closes it and gives the exit status: 0, or 1 when the text could
// not be written (said on stderr). Any other command line (also --help with more arguments) is a
// page and its options for the viewer, and gives nothing.
std::optional<int> AnswerInfoOption(int argc, char* argv[]);
