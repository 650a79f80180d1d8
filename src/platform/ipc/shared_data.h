// SHARED_D: the words that every running process of the program shares.
//
// On Linux it is a POSIX shared-memory object named after the runtime folder
// ("/tarnview-<hash of the folder>", 0600, owner checked). Each process holds a shared flock on
// a companion file ("shared.lock") while attached; a process that attaches while no other holds
// it re-initialises the words, so a start while no viewer runs finds the initial values, also
// after a crash. Attaching and the last detach happen under an exclusive flock on a gate file
// ("shared.gate"), so no process can look for holders while another converts its lock. The lock
// descriptors are close-on-exec: a started program never holds them. The last process to leave
// removes the object's name. A process that cannot attach (no runtime folder, no /dev/shm, an
// object of another user) works with words of its own.
#pragma once

#include <atomic>

#include "platform/types.h"

struct SHARED_D {
  std::atomic<LONG> lInstanceCount;  // g_lInstanceCount, initially 0
  std::atomic<BOOL> bScriptsWereOn;  // g_bScriptsWereOn, initially FALSE
};

// The shared words of this process, attached on first use.
SHARED_D& SharedData();

// Whether SharedData() reached the words that other processes share (FALSE: words of its own).
BOOL IsSharedDataAttached();

// The program's names for the two shared words.
extern std::atomic<LONG>& g_lInstanceCount;
extern std::atomic<BOOL>& g_bScriptsWereOn;

// Atomic across processes; each returns the value after the change.
LONG InterlockedIncrement(std::atomic<LONG>* lpAddend);
LONG InterlockedDecrement(std::atomic<LONG>* lpAddend);
