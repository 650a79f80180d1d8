#include "config/page_scan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/text.h"

namespace {

// A key's progress through the text.
enum class Phase { kSearching, kSkipping, kCollecting, kDone };

struct KeyProgress {
  Phase phase = Phase::kSearching;
  uint64_t nNext = 0;  // offset in the file of the next byte the value reads
};

bool EndsValue(char c) {
  return c == '"' || c == '>' || c == '<' || c == '\r' || c == '\n';
}

// Whether the m bytes at p, lower-cased, are the key.
bool MatchesLowered(const char* p, std::string_view key) {
  for (size_t j = 0; j < key.size(); ++j) {
    if (AnsiLowerByte(p[j]) != key[j]) return false;
  }
  return true;
}

// Sixteen bytes compared at once (the compiler's vector extension: SSE2 on x86-64, NEON on ARM).
using Bytes16 = char __attribute__((vector_size(16)));

// The first place in the n bytes at p where the text, lower-cased, reads as the key (which is
// in lower case); n when there is none. Sixteen places are tested at a time for the key's first
// and last byte with the 0x20 bit set, which a byte of the key that holds that bit matches
// whatever the case of the text; only places where both match are compared in full.
size_t FindKeyLowered(const char* p, size_t n, std::string_view key) {
  const size_t m = key.size();
  if (m == 0) return 0;
  if (n < m) return n;
  size_t i = 0;
  if ((key.front() & 0x20) != 0 && (key.back() & 0x20) != 0) {
    const Bytes16 fold = Bytes16{} + static_cast<char>(0x20);
    const Bytes16 first = Bytes16{} + key.front();
    const Bytes16 last = Bytes16{} + key.back();
    for (; i + m - 1 + 16 <= n; i += 16) {
      Bytes16 head;
      Bytes16 tail;
      std::memcpy(&head, p + i, 16);
      std::memcpy(&tail, p + i + m - 1, 16);
      const auto match = ((head | fold) == first) & ((tail | fold) == last);
      uint64_t halves[2];
      std::memcpy(halves, &match, 16);
      if ((halves[0] | halves[1]) == 0) continue;
      for (size_t j = 0; j < 16; ++j) {
        if (match[j] != 0 && MatchesLowered(p + i + j, key)) return i + j;
      }
    }
  }
  for (; i + m <= n; ++i) {
    if (MatchesLowered(p + i, key)) return i;
  }
  return n;
}

}  // namespace

void LowerAscii(const char* pIn, char* pOut, size_t n) {
  // Eight bytes at a time: a byte is an upper-case letter when it is ASCII and its low seven
  // bits lie from 'A' to 'Z'; adding 0x20 then sets the bit that makes it lower case. The sums
  // of the seven-bit parts never carry into the next byte.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, pIn + i, 8);
    const uint64_t low7 = word & ~kHigh;
    const uint64_t geA = low7 + (0x80 - 'A') * kOnes;
    const uint64_t gtZ = low7 + (0x7F - 'Z') * kOnes;
    const uint64_t upper = (geA ^ gtZ) & ~word & kHigh;
    word |= upper >> 2;
    std::memcpy(pOut + i, &word, 8);
  }
  for (; i < n; ++i) pOut[i] = AnsiLowerByte(pIn[i]);
}

bool ScanPageFile(int fd, PageKey* pKeys, size_t nKeys, size_t nStopKey) {
  size_t nCarry = 0;  // bytes of the previous block kept in front, for split keys
  for (size_t k = 0; k < nKeys; ++k) nCarry = std::max(nCarry, pKeys[k].key.size());
  nCarry = nCarry > 0 ? nCarry - 1 : 0;

  const auto text = std::make_unique_for_overwrite<char[]>(nCarry + kScanBlock);
  std::vector<KeyProgress> progress(nKeys);

  uint64_t nWindowStart = 0;  // file offset of text[0]
  size_t nKept = 0;           // bytes in front of the new block
  bool bEnd = false;
  while (!bEnd) {
    const ssize_t nRead = ::read(fd, text.get() + nKept, kScanBlock);
    if (nRead < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_t nNew = static_cast<size_t>(nRead);
    if (nNew == 0) bEnd = true;
    if (const void* pNul = std::memchr(text.get() + nKept, '\0', nNew)) {
      nNew = static_cast<size_t>(static_cast<const char*>(pNul) - (text.get() + nKept));
      bEnd = true;
    }
    const size_t nWindow = nKept + nNew;

    bool bAllDone = true;
    for (size_t k = 0; k < nKeys; ++k) {
      PageKey& key = pKeys[k];
      KeyProgress& prog = progress[k];
      if (prog.phase == Phase::kSearching) {
        const size_t nAt = FindKeyLowered(text.get(), nWindow, key.key);
        if (nAt < nWindow) {
          prog.phase = Phase::kSkipping;
          prog.nNext = nWindowStart + nAt + key.key.size();
        }
      }
      if (prog.phase == Phase::kSkipping || prog.phase == Phase::kCollecting) {
        // Lower-casing changes none of the bytes that are skipped or end a value, so the bytes
        // as read decide both; a value from the lower-cased text is lowered as it is taken.
        const char* pText = text.get();
        size_t i = static_cast<size_t>(prog.nNext - nWindowStart);
        if (prog.phase == Phase::kSkipping) {
          while (i < nWindow && (pText[i] == ' ' || pText[i] == '"')) ++i;
          if (i < nWindow) prog.phase = Phase::kCollecting;
        }
        if (prog.phase == Phase::kCollecting) {
          const size_t nFrom = i;
          while (i < nWindow && !EndsValue(pText[i])) ++i;
          const size_t nOld = key.value.size();
          key.value.append(pText + nFrom, i - nFrom);
          if (key.bLowered) LowerAscii(&key.value[nOld], &key.value[nOld], i - nFrom);
          if (i < nWindow) prog.phase = Phase::kDone;
        }
        prog.nNext = nWindowStart + i;
        if (bEnd) prog.phase = Phase::kDone;  // the end of the text ends the value
      }
      if (prog.phase != Phase::kDone && !bEnd) bAllDone = false;
    }
    if (bAllDone) break;
    if (nStopKey < nKeys && progress[nStopKey].phase == Phase::kDone &&
        !pKeys[nStopKey].value.empty()) {
      break;
    }

    // Keep the window's last bytes for a key that the next block completes.
    const size_t nKeep = std::min(nCarry, nWindow);
    std::memmove(text.get(), text.get() + nWindow - nKeep, nKeep);
    nWindowStart += nWindow - nKeep;
    nKept = nKeep;
  }
  return true;
}
