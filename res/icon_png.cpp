// Writes the program icon (IDR_MAINFRAME, 32 x 32) as a PNG file of SIZE x SIZE pixels for the
// desktop's icon theme. A whole multiple of the icon's size repeats each pixel, so that they stay
// sharp; any other size (48, the theme's smallest) is filtered:
//
//   tv-icon-png SIZE FILE
//
// Exit status 0 when the file was written, 1 otherwise (with one line on stderr).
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
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  const IconResource* icon = FindProgramIcon(IDR_MAINFRAME);
  if (size < 16 || size > 512 || icon == nullptr) {
    std::fprintf(stderr, "usage: tv-icon-png SIZE FILE (SIZE 16 to 512)\n");
    return 1;
  }
  const bool whole = size % icon->nWidth == 0 && icon->nWidth == icon->nHeight;
  Pixbuf drawn(gdk_pixbuf_new_from_data(icon->pRGBA, GDK_COLORSPACE_RGB, TRUE, 8, icon->nWidth,
                                        icon->nHeight, icon->nWidth * 4, nullptr, nullptr));
  Pixbuf scaled(gdk_pixbuf_scale_simple(drawn.get(), size, size,
                                        whole ? GDK_INTERP_NEAREST : GDK_INTERP_HYPER));
  GError* error = nullptr;
  if (!scaled || !gdk_pixbuf_save(scaled.get(), argv[2], "png", &error, nullptr)) {
    std::fprintf(stderr, "tv-icon-png: cannot write %s: %s\n", argv[2],
                 error ? error->message : "no memory");
    if (error) g_error_free(error);
    return 1;
  }
  return 0;
}
