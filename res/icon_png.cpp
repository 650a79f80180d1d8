// Writes the program icon (IDR_MAINFRAME) as a PNG file for the desktop's icon theme, enlarged by a
// whole factor so that its pixels stay sharp:
//
//   tv-icon-png FACTOR FILE
//
// Exit status 0 when the file was written, 1 otherwise (with one line on stderr).
// The program's types come before GLib's, which defines TRUE and FALSE as macros.
#include "program_resources.h"
#include "resource_ids.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
struct Unref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;
}  // namespace

int main(int argc, char* argv[]) {
  const int factor = argc == 3 ? std::atoi(argv[1]) : 0;
  const IconResource* icon = FindProgramIcon(IDR_MAINFRAME);
  if (factor < 1 || factor > 16 || icon == nullptr) {
    std::fprintf(stderr, "usage: tv-icon-png FACTOR FILE (FACTOR 1 to 16)\n");
    return 1;
  }
  Pixbuf drawn(gdk_pixbuf_new_from_data(icon->pRGBA, GDK_COLORSPACE_RGB, TRUE, 8, icon->nWidth,
                                        icon->nHeight, icon->nWidth * 4, nullptr, nullptr));
  Pixbuf scaled(gdk_pixbuf_scale_simple(drawn.get(), icon->nWidth * factor, icon->nHeight * factor,
                                        GDK_INTERP_NEAREST));
  GError* error = nullptr;
  if (!scaled || !gdk_pixbuf_save(scaled.get(), argv[2], "png", &error, nullptr)) {
    std::fprintf(stderr, "tv-icon-png: cannot write %s: %s\n", argv[2],
                 error ? error->message : "no memory");
    if (error) g_error_free(error);
    return 1;
  }
  return 0;
}
