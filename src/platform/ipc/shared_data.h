// SHARED_D: the words that every running process of the program shares.
//
// On Linux they are a file in the runtime folder ("shared.data", 0600, owned by the user and
// checked to be so): a header (a magic number, the layout's version and its size) and the words.
// The file is never mapped: each access reads or writes the whole record with pread/pwrite under
// an exclusive flock on the file, so a file that is truncated, overwritten or replaced under a
// running process can never fault it (a mapped page whose file was cut away would end it with
// SIGBUS). Each process holds a shared flock on a companion file ("shared.lock") while attached.
// Attaching and the last detach happen under an exclusive flock on a gate file ("shared.gate"),
// so no process can look for holders while another converts its lock. The lock descriptors are
// close-on-exec: a started program never holds them.
//
// The file outlives the processes. A process that attaches while no other holds the lock finds
// what the last ones left: a count above 0 means viewers died without counting themselves out
// (killed, crashed); the count starts again from 0, and the script state that those viewers
// recorded is kept, with its restore marked as owed (bRestoreOwed), so the next viewer gives the
// user's own setting back instead of recording the one the dead viewers left on.
//
// A record that is not this program's (a wrong header or size, words out of range) is damaged.
// Every change is written to a copy too ("shared.copy", checked as the file is), and a damaged
// file is put back from a whole copy, so the record of the run and an owed restore survive. With
// no whole copy: found during a run, it is put back as this process last read or wrote it; found
// by a process alone, it is made afresh; found by one that attaches beside running processes, it
// is not used (those processes put it back). Each case is said once per process on stderr. A
// process that cannot attach (no runtime folder, a file that is not the user's, a damaged file
// beside others) works with words of its own and says so once on stderr.
#pragma once

#include <functional>
#include <vector>

#include "platform/types.h"

struct SHARED_D {
  LONG lInstanceCount = 0;      // g_lInstanceCount
  BOOL bScriptsWereOn = FALSE;  // g_bScriptsWereOn
  // bScriptsWereOn holds the user's setting as the viewer that started the run read it.
  BOOL bScriptsRecorded = FALSE;
  // The setting is still to be written back as bScriptsWereOn: a restore that failed, or viewers
  // that died while they held it on.
  BOOL bRestoreOwed = FALSE;
};

// The shared words as they are now (attached on first use).
SHARED_D ReadSharedWords();

// Reads the words, lets change() alter them and writes them back, with no other process's change
// in between.
void ChangeSharedWords(const std::function<void(SHARED_D&)>& change);

// The callers' windows that viewer processes hid, each with the process that hid it, named by its
// id and its start time (so that a later process given the same id is not taken for it). A table
// of kHiddenCallerSlots in the same file; without shared words nothing is recorded.
inline constexpr int kHiddenCallerSlots = 16;

// Records that this process hid hWnd (nothing when the table is full).
void RecordHiddenCaller(HWND hWnd);

// Drops this process's record of hWnd; 0 drops all of this process's records.
void ForgetHiddenCaller(HWND hWnd);

// Takes out the records of processes that have ended (a zombie counts as ended) and returns their
// windows, each once.
std::vector<HWND> TakeCallersOfEndedProcesses();

// Whether the words are those that other processes share (FALSE: words of its own).
BOOL IsSharedDataAttached();

// Whether no other process is attached to the shared words now (FALSE without shared words): a
// process that ends while it is alone is the last, whatever count dead processes left behind.
BOOL IsOnlyAttachedProcess();

// One shared word under the name the program's code uses. It reaches the words at its first use,
// so nothing looks at the runtime folder before main.
template <typename T, T SHARED_D::*Member>
class CSharedWord {
 public:
  T load() const { return ReadSharedWords().*Member; }
  void store(T value) const {
    ChangeSharedWords([value](SHARED_D& words) { words.*Member = value; });
  }
};

// The program's names for the shared words.
inline constexpr CSharedWord<LONG, &SHARED_D::lInstanceCount> g_lInstanceCount{};
inline constexpr CSharedWord<BOOL, &SHARED_D::bScriptsWereOn> g_bScriptsWereOn{};
inline constexpr CSharedWord<BOOL, &SHARED_D::bScriptsRecorded> g_bScriptsRecorded{};
inline constexpr CSharedWord<BOOL, &SHARED_D::bRestoreOwed> g_bRestoreOwed{};

// Atomic across processes; each returns the value after the change.
template <LONG SHARED_D::*Member>
LONG InterlockedIncrement(const CSharedWord<LONG, Member>* /*lpAddend*/) {
  LONG after = 0;
  ChangeSharedWords([&after](SHARED_D& words) { after = ++(words.*Member); });
  return after;
}
template <LONG SHARED_D::*Member>
LONG InterlockedDecrement(const CSharedWord<LONG, Member>* /*lpAddend*/) {
  LONG after = 0;
  ChangeSharedWords([&after](SHARED_D& words) { after = --(words.*Member); });
  return after;
}
