// The program folder: the one folder that holds the viewer program (tarnview-viewer), the
// engine's bind module (tarnview-engine-bind.so) and the product family's programs (Orv/...).
//
// It is the build folder in a build, and PREFIX/lib/tarnview once installed, where the programs
// a user starts (tarnview, tarnview-reg, tarnview-recall) sit in PREFIX/bin beside it. Each
// process finds it from its own file (/proc/self/exe), so a tree can be installed, staged or
// moved anywhere: the first of the program's own folder and the installed program folder beside
// a bin folder that holds the viewer program; else the program's own folder (a test program).
#pragma once

#include <string>

// The program folder, without a trailing slash; empty when the process cannot name its own
// file. Found at the first call: a program file replaced while it runs (an upgrade) is still
// taken from its old path.
const std::string& ProgramFolder();

// The viewer program's file in the program folder (whether it is there or not); empty when the
// folder is.
std::string ViewerProgramPath();
