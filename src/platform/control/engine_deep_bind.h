// The engine library bound to its own libraries first (RTLD_DEEPBIND), for a faster load.
//
// Each of the engine's 80 000 symbol look-ups searches the program's libraries (GTK and its
// hundred) before the engine's own ones unless the engine is deep-bound; bound to its own
// first, the load takes 15-30 ms less. That is safe only in a program that holds no copies of
// those libraries' data (copy relocations of stdout, environ or libstdc++'s vtables): the
// engine would use the library's object and the program its copy. The viewer's program is
// built so (position-independent code, src/app/CMakeLists.txt); test programs are not, and
// AddressSanitizer refuses the flag. So a program asks for the deep bind itself, and a
// sanitizer build never binds deep.
//
// The load goes through GLib's module loader like any other engine load: a small module beside
// the program (tarnview-engine-bind.so, in the build folder or in the installed program folder)
// opens the engine while GLib holds its module lock.
#pragma once

#include <gmodule.h>

#include <string>

// Lets this process load its engine library deep-bound. Call it from a program that has no
// copy relocations, before StartEngineLibraryLoad. Does nothing in a sanitizer build.
void AllowDeepBoundEngine();

// Loads fileName deep-bound, from within GLib's module loader, when the process allows it and
// the bind module is found; otherwise does nothing, and the caller loads the file as it would
// without. The object holds the library open while it lives, so that the caller takes its own
// handle on the deep-bound load; a file that did not load, or is no engine, goes with it.
class DeepBoundLoad {
 public:
  explicit DeepBoundLoad(const std::string& fileName);
  ~DeepBoundLoad();
  DeepBoundLoad(const DeepBoundLoad&) = delete;
  DeepBoundLoad& operator=(const DeepBoundLoad&) = delete;

  // The file's load was tried here (it loaded deep-bound, or did not load at all).
  bool Tried() const { return m_module != nullptr; }

 private:
  GModule* m_module = nullptr;  // the bind module, opened through GLib
  void* m_engine = nullptr;     // the deep-bound engine's handle
};
