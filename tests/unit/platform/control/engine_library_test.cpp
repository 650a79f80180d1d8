// The engine library's look-up against stand-in libraries built from the engine's list: a whole
// one opens with every function found, one that lacks a function is refused and names it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/control/engine_library.h"

namespace {

// Opens the library and says on stderr what came of it: the error, and each function that was
// looked up wrong. A process keeps the first engine it loads, so each case runs in a child.
[[noreturn]] void OpenAndReport(const std::string& path) {
  std::string error;
  const EngineLibrary* engine = OpenEngineLibrary(path, &error);
  std::fprintf(stderr, "opened: %s; error: %s\n", engine ? "yes" : "no", error.c_str());
  if (engine) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    const EngineApi& api = engine->Api();
#define TV_CHECK_SLOT(name)                                                \
  if (reinterpret_cast<void*>(api.name) != dlsym(handle, "webkit_" #name)) \
    std::fprintf(stderr, "wrong: webkit_" #name "\n");
    TV_ENGINE_FUNCTIONS(TV_CHECK_SLOT)
#undef TV_CHECK_SLOT
    std::fprintf(stderr, "complete: %s\n", engine->IsComplete() ? "yes" : "no");
  }
  std::fflush(stderr);
  _exit(0);
}

TEST(EngineLibraryTest, EveryFunctionOfTheListIsFoundOrTheLibraryIsRefused) {
  struct Case {
    const char* library;
    const char* report;  // what stderr must read, whole
  };
  const Case cases[] = {
      {ENGINE_STUB_WHOLE, "^opened: yes; error: \ncomplete: yes\n$"},
      {ENGINE_STUB_LACKING,
       "^opened: no; error: " ENGINE_STUB_LACKING " lacks webkit_web_view_reload\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    EXPECT_EXIT(OpenAndReport(c.library), ::testing::ExitedWithCode(0), c.report);
  }
}

TEST(EngineLibraryTest, AFileThatIsNoLibraryIsRefusedWithTheLoadersReason) {
  EXPECT_EXIT(OpenAndReport("/dev/null"), ::testing::ExitedWithCode(0),
              "^opened: no; error: /dev/null: .+\n$");
}

}  // namespace
