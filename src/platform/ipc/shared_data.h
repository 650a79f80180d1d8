// SHARED_D: the words that every running process of the program shares.
//
// On Linux it is a POSIX shared-memory object named after the runtime folder. Each process holds
// a shared flock on a companion file while attached; a process that attaches while no other
// holds it re-initialises the words, so a start while no viewer runs finds the initial values,
// also after a crash.
#pragma once

#include <atomic>

#include "platform/types.h"

struct SHARED_D {
  std::atomic<LONG> lInstanceCount;  // g_lInstanceCount, initially 0
  std::atomic<BOOL> bScriptsWereOn;  // g_bScriptsWereOn, initially FALSE
};

// The shared words of this process, attached on first use.
SHARED_D& SharedData();

// Atomic across processes; each returns the value after the change.
LONG InterlockedIncrement(std::atomic<LONG>* lpAddend);
LONG InterlockedDecrement(std::atomic<LONG>* lpAddend);
