// The end of a command-line program's output, checked as coreutils check it: a program whose
// output was not written whole (stdout closed, the disk full, a pipe whose reader went away
// while SIGPIPE is ignored) says so in one line on stderr and ends with a non-zero status,
// instead of ending as if all had gone well.
#pragma once

// Flushes and closes stdout. When a write failed, or pending output could not be written, prints
// "PROGRAM: write error[: REASON]" on stderr and gives false. A closed stdout that nothing was
// written to is no error (`prog >&-` of a program that prints nothing).
bool CloseStdout(const char* pszProgram);

// Runs CloseStdout(pszProgram) when the program exits (atexit); a failure then ends it with
// status 1 whatever main returned. pszProgram must live until then (a literal).
void CloseStdoutAtExit(const char* pszProgram);
