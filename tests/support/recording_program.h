// A program for the tests that start programs: a shell script that records how it was started
// (its working folder when asked, then each argument, each ended by a zero byte) in a file. The
// file is written whole, by a rename, so that a reader never sees a part of it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Writes the script at `script` with this mode; it records into `record`, its working folder
// first when bFolder.
inline void WriteRecordingProgram(const std::filesystem::path& script,
                                  const std::filesystem::path& record, bool bFolder,
                                  mode_t mode = 0755) {
  const std::string out = record.string();
  std::ofstream(script) << "#!/bin/sh\n{ " << (bFolder ? "printf '%s\\0' \"$PWD\"; " : "")
                        << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" << out
                        << ".tmp'\n/bin/mv '" << out << ".tmp' '" << out << "'\n";
  chmod(script.c_str(), mode);
}

// What the program recorded, once the record is there (it is waited for up to ten seconds);
// nullopt when the program never ran.
inline std::optional<std::vector<std::string>> ReadRecording(const std::filesystem::path& record) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!std::filesystem::exists(record)) return std::nullopt;
  std::ifstream in(record, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    items.push_back(bytes.substr(start, end - start));
  }
  return items;
}
