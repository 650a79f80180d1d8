// One pass over a page file that finds the page keys and reads their values.
//
// The file is read in blocks of kScanBlock bytes into one small buffer that keeps the last bytes
// of the previous block in front, so that a key split between two blocks is still found. Keys
// are found as in a lower-cased copy of the text (A to Z only), without making that copy. A
// value may run on through any number of blocks. The text ends at the end of the file or at its
// first NUL byte. Memory stays at one block and the values, whatever the file's size; the time
// is close to that of reading the file once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kScanBlock = 256 * 1024;

// What the page gives for one key: the value behind the key's first occurrence, read from the
// bytes as written or from their lower-cased copy.
struct PageKey {
  std::string_view key;   // lower case, as searched in the lower-cased text
  bool bLowered = false;  // the value is taken from the lower-cased text
  std::string value;      // empty when the key does not occur or nothing usable follows it
};

// Reads the open file from its current offset and fills the keys' values. The scan ends early
// once every key has its value, or once the key at index nStopKey has a non-empty value (a
// frame target makes every other key of the page irrelevant). False when a read fails.
bool ScanPageFile(int fd, PageKey* pKeys, size_t nKeys, size_t nStopKey);

// Lower-cases A to Z of n bytes from pIn into pOut (the two may be the same).
void LowerAscii(const char* pIn, char* pOut, size_t n);
