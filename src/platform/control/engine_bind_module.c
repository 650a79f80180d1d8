/* The bind module: a small module that the program opens through GLib's module loader, whose
 * g_module_check_init then opens the engine library with RTLD_DEEPBIND. GLib calls a module's
 * check function with its module lock held, which a program cannot take otherwise: the engine's
 * libraries open modules from their constructors, and a module the toolkit opens meanwhile on
 * the main thread must wait for the whole load rather than take GLib's lock first and then wait
 * for the dynamic loader's (engine_deep_bind.h). Only libc is linked: the module's own load
 * takes no lock but the dynamic loader's. */
#include <dlfcn.h>
#include <stddef.h>

#define TV_EXPORT __attribute__((visibility("default")))

/* Set by the program before it opens the module through GLib: the engine's file, and then the
 * handle of the deep-bound load (NULL when the file did not load), which the program closes
 * once it holds the engine through its own handle. */
TV_EXPORT const char* tv_engine_file = NULL;
TV_EXPORT void* tv_engine_handle = NULL;

TV_EXPORT const char* g_module_check_init(void* module) {
  (void)module;
  if (tv_engine_file != NULL && tv_engine_handle == NULL) {
    tv_engine_handle = dlopen(tv_engine_file, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  }
  return NULL;
}
