#include "platform/ipc/shared_data.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ipc/runtime_dir.h"

namespace {

struct HiddenSlot {
  int32_t pid;  // 0: a free slot
  uint32_t hWnd;
  uint64_t nStartTime;  // the process's start, in clock ticks after boot
};

// What the file holds, in this machine's byte order.
struct SharedRecord {
  uint32_t nMagic;
  uint32_t nVersion;
  uint32_t nSize;  // sizeof(SharedRecord)
  int32_t lInstanceCount;
  int32_t bScriptsWereOn;
  int32_t bScriptsRecorded;
  int32_t bRestoreOwed;
  uint32_t nHiddenSlots;  // kHiddenCallerSlots
  HiddenSlot hidden[kHiddenCallerSlots];
};
static_assert(sizeof(SharedRecord) == 32 + 16 * kHiddenCallerSlots, "a record without padding");
constexpr uint32_t kMagic = 0x54565344;  // "TVSD"
constexpr uint32_t kVersion = 2;

// The record's contents as a process works with them.
struct SharedState {
  SHARED_D words;
  HiddenSlot hidden[kHiddenCallerSlots] = {};
};

SharedRecord ToRecord(const SharedState& state) {
  SharedRecord record{kMagic,
                      kVersion,
                      sizeof(SharedRecord),
                      state.words.lInstanceCount,
                      state.words.bScriptsWereOn,
                      state.words.bScriptsRecorded,
                      state.words.bRestoreOwed,
                      kHiddenCallerSlots,
                      {}};
  std::memcpy(record.hidden, state.hidden, sizeof record.hidden);
  return record;
}

SharedState FromRecord(const SharedRecord& record) {
  SharedState state;
  state.words = {record.lInstanceCount, record.bScriptsWereOn, record.bScriptsRecorded,
                 record.bRestoreOwed};
  std::memcpy(state.hidden, record.hidden, sizeof state.hidden);
  return state;
}

// The start time of a running process, 0 when it has ended (or is a zombie). Fields 3 and 22 of
// /proc/PID/stat, counted after the command name, which may hold blanks and parentheses.
uint64_t ProcessStartTime(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (f == nullptr) return 0;
  char buf[1024] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const char* p = std::strrchr(buf, ')');
  if (n == 0 || p == nullptr) return 0;
  char state = 0;
  unsigned long long start = 0;
  // state, then 18 fields up to the start time
  if (std::sscanf(
          p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
          &state, &start) != 2) {
    return 0;
  }
  return state == 'Z' || state == 'X' ? 0 : start;
}

bool IsFlag(int32_t n) {
  return n == 0 || n == 1;
}

// Why the bytes read are no record of this program; empty when they are one.
std::string DamageOf(const SharedRecord& record, ssize_t nRead, off_t nFileSize) {
  if (nRead != static_cast<ssize_t>(sizeof record) || nFileSize != sizeof record) {
    return "is " + std::to_string(nFileSize) + " bytes long, not " + std::to_string(sizeof record);
  }
  if (record.nMagic != kMagic) return "holds no shared state of this program";
  if (record.nVersion != kVersion || record.nSize != sizeof record ||
      record.nHiddenSlots != kHiddenCallerSlots) {
    return "holds another version of the shared state";
  }
  if (!IsFlag(record.bScriptsWereOn) || !IsFlag(record.bScriptsRecorded) ||
      !IsFlag(record.bRestoreOwed)) {
    return "holds words out of range";
  }
  for (const HiddenSlot& slot : record.hidden) {
    if (slot.pid < 0) return "holds words out of range";
  }
  return {};
}

// An open descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  void Reset(int fd = -1) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

int FlockRetry(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// An exclusive flock held for one access to the record.
class FileLock {
 public:
  explicit FileLock(int fd) : m_fd(fd) { FlockRetry(m_fd, LOCK_EX); }
  ~FileLock() { flock(m_fd, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd;
};

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Why an open file may not hold the shared words; empty when it may.
std::string ForeignReason(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != geteuid()) return "belongs to another user";
  if ((st.st_mode & 077) != 0) return "may be used by others";
  if (st.st_nlink != 1) return "has other names";
  return {};
}

void WarnNotShared(const std::string& path, const std::string& why) {
  g_warning(
      "shared state %s %s: not used; this viewer counts as the only one and leaves the "
      "script setting as it is",
      path.c_str(), why.c_str());
}

class SharedSection {
 public:
  SharedSection() { Attach(); }

  // The file stays for the next viewer. A child made by fork shares this process's lock (one
  // open file description), so only the process that attached may let it go.
  ~SharedSection() {
    if (!m_bAttached || getpid() != m_pid) return;
    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    if (gate.Get() < 0 || FlockRetry(gate.Get(), LOCK_EX) != 0) return;
    m_holder.Reset();
  }

  SharedState Read() {
    if (!m_bAttached) return m_local;
    FileLock lock(m_file.Get());
    return ReadLocked();
  }

  void Change(const std::function<void(SharedState&)>& change) {
    if (!m_bAttached) {
      change(m_local);
      return;
    }
    FileLock lock(m_file.Get());
    SharedState state = ReadLocked();
    change(state);
    WriteLocked(state);
  }

  // Under the gate, as attaching is: no newcomer can look for holders while this process's
  // shared lock is converted (the conversion gives it up for a moment, also when it fails).
  bool Alone() {
    if (!m_bAttached || getpid() != m_pid) return false;
    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    if (gate.Get() < 0 || FlockRetry(gate.Get(), LOCK_EX) != 0) return false;
    const bool alone = flock(m_holder.Get(), LOCK_EX | LOCK_NB) == 0;
    FlockRetry(m_holder.Get(), LOCK_SH);
    return alone;
  }
  bool Attached() const { return m_bAttached; }

 private:
  // The record in the file fd, or why it is damaged.
  static std::string ReadRecord(int fd, SharedRecord* pRecord) {
    std::memset(pRecord, 0, sizeof *pRecord);
    if (fd < 0) return "cannot be opened";
    ssize_t n;
    do {
      n = pread(fd, pRecord, sizeof *pRecord, 0);
    } while (n < 0 && errno == EINTR);
    struct stat st {};
    if (n < 0 || fstat(fd, &st) != 0) return std::strerror(errno);
    return DamageOf(*pRecord, n, st.st_size);
  }

  // The record kept beside the file, when it is whole.
  bool ReadCopy(SharedState* pState) {
    SharedRecord record;
    if (!ReadRecord(m_copy.Get(), &record).empty()) return false;
    *pState = FromRecord(record);
    return true;
  }

  // A damaged record is put back from its copy, else as this process last saw it.
  SharedState ReadLocked() {
    SharedRecord record;
    if (const std::string why = ReadRecord(m_file.Get(), &record); !why.empty()) {
      SharedState state = m_last;
      WarnDamaged(
          why, ReadCopy(&state) ? "put back from its copy" : "put back as this viewer last saw it");
      WriteLocked(state);
      return state;
    }
    m_last = FromRecord(record);
    return m_last;
  }

  static bool WriteRecord(int fd, const SharedRecord& record) {
    ssize_t n;
    do {
      n = pwrite(fd, &record, sizeof record, 0);
    } while (n < 0 && errno == EINTR);
    // A longer file (something appended) is cut back to the record.
    return n == static_cast<ssize_t>(sizeof record) && ftruncate(fd, sizeof record) == 0;
  }

  // The file, then its copy (which may fail: it only stands in for a damaged file).
  bool WriteLocked(const SharedState& state) {
    const SharedRecord record = ToRecord(state);
    if (!WriteRecord(m_file.Get(), record)) return false;
    if (m_copy.Get() >= 0) WriteRecord(m_copy.Get(), record);
    m_last = state;
    return true;
  }

  void WarnDamaged(const std::string& why, const char* what) {
    if (m_bDamageTold) return;
    m_bDamageTold = true;
    g_warning("shared state %s %s: %s", m_strPath.c_str(), why.c_str(), what);
  }

  void Attach() {
    m_strDir = RuntimeDir();
    if (m_strDir.empty()) return;  // RuntimeDir has said why
    m_strPath = m_strDir + "/shared.data";

    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    m_holder.Reset(OpenLockFile(m_strDir + "/shared.lock"));
    if (gate.Get() < 0 || m_holder.Get() < 0) {
      WarnNotShared(m_strDir + "/shared.lock",
                    std::string("cannot be opened: ") + std::strerror(errno));
      return;
    }
    // Held only while attaching or leaving; the kernel drops it if its holder dies.
    if (FlockRetry(gate.Get(), LOCK_EX) != 0) return;

    m_file.Reset(open(m_strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (m_file.Get() < 0) {
      WarnNotShared(m_strPath, std::string("cannot be opened: ") + std::strerror(errno));
      return;
    }
    if (const std::string why = ForeignReason(m_file.Get()); !why.empty()) {
      WarnNotShared(m_strPath, why);
      return;
    }
    // The copy is used only while it is the user's own private file too.
    m_copy.Reset(
        open((m_strDir + "/shared.copy").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (m_copy.Get() >= 0 && !ForeignReason(m_copy.Get()).empty()) m_copy.Reset();

    // Nobody else may take the gate now, so an exclusive lock here means that no process is
    // attached; converting it to a shared one afterwards cannot let a newcomer in between.
    const bool alone = flock(m_holder.Get(), LOCK_EX | LOCK_NB) == 0;
    {
      FileLock lock(m_file.Get());
      if (!(alone ? Settle() : Join())) return;
    }
    if (FlockRetry(m_holder.Get(), LOCK_SH) != 0) return;
    m_bAttached = true;
    m_pid = getpid();
  }

  // Alone with the file: what the processes before left in it.
  bool Settle() {
    SharedRecord record;
    SharedState state;
    SHARED_D& words = state.words;
    const std::string why = ReadRecord(m_file.Get(), &record);
    bool bFound = why.empty();
    if (bFound) {
      state = FromRecord(record);
    } else if (ReadCopy(&state)) {
      WarnDamaged(why, "put back from its copy");
      bFound = true;
    } else {
      struct stat st {};
      // A new file is empty; anything else that is no record was damaged since.
      if (fstat(m_file.Get(), &st) != 0 || st.st_size != 0) WarnDamaged(why, "made afresh");
    }
    if (bFound && words.lInstanceCount != 0) {
      // Viewers died without counting themselves out; what they recorded is the user's.
      if (words.bScriptsRecorded) words.bRestoreOwed = TRUE;
      words.lInstanceCount = 0;
    }
    if (!WriteLocked(state)) {
      WarnNotShared(m_strPath, std::string("cannot be written: ") + std::strerror(errno));
      return false;
    }
    return true;
  }

  // Beside running processes: a damaged record comes back from its copy, else it is theirs to
  // put back.
  bool Join() {
    SharedRecord record;
    if (const std::string why = ReadRecord(m_file.Get(), &record); !why.empty()) {
      SharedState state;
      if (ReadCopy(&state)) {
        WarnDamaged(why, "put back from its copy");
        return WriteLocked(state);
      }
      m_bDamageTold = true;
      WarnNotShared(m_strPath, why);
      return false;
    }
    m_last = FromRecord(record);
    return true;
  }

  std::string m_strDir;
  std::string m_strPath;
  Fd m_holder;
  Fd m_file;
  Fd m_copy;  // "shared.copy": the record again, for a file damaged under it
  bool m_bAttached = false;
  bool m_bDamageTold = false;
  pid_t m_pid = 0;      // the process that attached
  SharedState m_last;   // the record as this process last read or wrote it
  SharedState m_local;  // the words of a process that could not attach
};

SharedSection& Section() {
  static SharedSection section;
  return section;
}

}  // namespace

SHARED_D ReadSharedWords() {
  return Section().Read().words;
}

void ChangeSharedWords(const std::function<void(SHARED_D&)>& change) {
  Section().Change([&change](SharedState& state) { change(state.words); });
}

void RecordHiddenCaller(HWND hWnd) {
  const pid_t pid = getpid();
  const uint64_t nStart = ProcessStartTime(pid);
  if (!Section().Attached() || hWnd == 0 || nStart == 0) return;
  Section().Change([&](SharedState& state) {
    for (HiddenSlot& slot : state.hidden) {
      if (slot.pid == 0 || (slot.pid == pid && slot.hWnd == hWnd)) {
        slot = {static_cast<int32_t>(pid), hWnd, nStart};
        return;
      }
    }
  });
}

void ForgetHiddenCaller(HWND hWnd) {
  const pid_t pid = getpid();
  if (!Section().Attached()) return;
  Section().Change([&](SharedState& state) {
    for (HiddenSlot& slot : state.hidden) {
      if (slot.pid == pid && (hWnd == 0 || slot.hWnd == hWnd)) slot = {};
    }
  });
}

std::vector<HWND> TakeCallersOfEndedProcesses() {
  std::vector<HWND> windows;
  if (!Section().Attached()) return windows;
  Section().Change([&](SharedState& state) {
    for (HiddenSlot& slot : state.hidden) {
      if (slot.pid == 0 || ProcessStartTime(slot.pid) == slot.nStartTime) continue;
      if (std::find(windows.begin(), windows.end(), slot.hWnd) == windows.end()) {
        windows.push_back(slot.hWnd);
      }
      slot = {};
    }
  });
  return windows;
}

BOOL IsOnlyAttachedProcess() {
  return Section().Alone() ? TRUE : FALSE;
}

BOOL IsSharedDataAttached() {
  return Section().Attached() ? TRUE : FALSE;
}
