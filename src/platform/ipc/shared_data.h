// SHARED_D: the words that every running process of the program shares.
//
// On Linux they are a file in the runtime folder ("shared.data", 0600, owned by the user and
// checked to be so), mapped by every process. The folder is the user's own (runtime_dir.h), so
// no other user can make or replace the file; a file that is not the user's regular file all the
// same is never mapped. Each process holds a shared flock on a companion file ("shared.lock")
// while attached. Attaching and the last detach happen under an exclusive flock on a gate file
// ("shared.gate"), so no process can look for holders while another converts its lock. The lock
// descriptors are close-on-exec: a started program never holds them.
//
// The file outlives the processes. A process that attaches while no other holds the lock finds
// what the last ones left: a count above 0 means viewers died without counting themselves out
// (killed, crashed); the count starts again from 0, and the script state that those viewers
// recorded is kept, with its restore marked as owed (bRestoreOwed), so the next viewer gives the
// user's own setting back instead of recording the one the dead viewers left on. A process that
// cannot attach (no runtime folder, a file that is not the user's, no space for the file) works
// with words of its own and says so once on stderr.
#pragma once

#include <atomic>

#include "platform/types.h"

struct SHARED_D {
  std::atomic<LONG> lInstanceCount;  // g_lInstanceCount, initially 0
  std::atomic<BOOL> bScriptsWereOn;  // g_bScriptsWereOn, initially FALSE
  // bScriptsWereOn holds the user's setting as a viewer of this run read it.
  std::atomic<BOOL> bScriptsRecorded;
  // The setting is still to be written back as bScriptsWereOn: a restore that failed, or viewers
  // that died while they held it on.
  std::atomic<BOOL> bRestoreOwed;
};

// The shared words of this process, attached on first use.
SHARED_D& SharedData();

// Whether SharedData() reached the words that other processes share (FALSE: words of its own).
BOOL IsSharedDataAttached();

// Whether no other process is attached to the shared words now (FALSE without shared words): a
// process that ends while it is alone is the last, whatever count dead processes left behind.
BOOL IsOnlyAttachedProcess();

// One shared word under the name the program's code uses. It reaches the words at its first use,
// through SharedData(), so nothing looks at the runtime folder before main.
template <typename T, std::atomic<T> SHARED_D::*Member>
class CSharedWord {
 public:
  std::atomic<T>& Get() const { return SharedData().*Member; }
  T load() const { return Get().load(); }
  void store(T value) const { Get().store(value); }
};

// The program's names for the shared words.
inline constexpr CSharedWord<LONG, &SHARED_D::lInstanceCount> g_lInstanceCount{};
inline constexpr CSharedWord<BOOL, &SHARED_D::bScriptsWereOn> g_bScriptsWereOn{};
inline constexpr CSharedWord<BOOL, &SHARED_D::bScriptsRecorded> g_bScriptsRecorded{};
inline constexpr CSharedWord<BOOL, &SHARED_D::bRestoreOwed> g_bRestoreOwed{};

// Atomic across processes; each returns the value after the change.
LONG InterlockedIncrement(std::atomic<LONG>* lpAddend);
LONG InterlockedDecrement(std::atomic<LONG>* lpAddend);
template <std::atomic<LONG> SHARED_D::*Member>
LONG InterlockedIncrement(const CSharedWord<LONG, Member>* lpAddend) {
  return InterlockedIncrement(&lpAddend->Get());
}
template <std::atomic<LONG> SHARED_D::*Member>
LONG InterlockedDecrement(const CSharedWord<LONG, Member>* lpAddend) {
  return InterlockedDecrement(&lpAddend->Get());
}
