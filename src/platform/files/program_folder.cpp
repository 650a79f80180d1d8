/*
 * Finds the program folder from the link to the running executable and builds the viewer's path
 * from it. The search runs once, at the first call of ProgramFolder, and its result, empty or not,
 * is kept for the life of the process.
 */
#include "platform/files/program_folder.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#ifndef TARNVIEW_PROGRAMDIR_FROM_BINDIR
#error "TARNVIEW_PROGRAMDIR_FROM_BINDIR: the installed program folder, relative to the bin folder"
#endif

namespace {

constexpr const char* kViewerProgram = "tarnview-viewer";

std::string FindProgramFolder() {
  namespace fs = std::filesystem;
  std::error_code error;
  std::string exe = fs::read_symlink("/proc/self/exe", error).string();
  // The kernel names a program file replaced while it runs by its old path and this mark.
  static constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  if (error || exe.empty() || exe[0] != '/') return {};
  const fs::path own = fs::path(exe).parent_path();
  for (const fs::path& folder : {own, (own / TARNVIEW_PROGRAMDIR_FROM_BINDIR).lexically_normal()}) {
    // With an error code passed in, a missing folder counts as false instead of throwing, and the
    // next candidate is tried.
    if (fs::is_regular_file(folder / kViewerProgram, error)) return folder.string();
  }
  return own.string();
}

}  // namespace

const std::string& ProgramFolder() {
  static const std::string folder = FindProgramFolder();
  return folder;
}

std::string ViewerProgramPath() {
  const std::string& folder = ProgramFolder();
  return folder.empty() ? std::string() : folder + "/" + kViewerProgram;
}
