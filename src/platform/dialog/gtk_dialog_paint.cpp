// The dialog's icons and painting: the window's icon list, WM_PAINT with the drawing surface,
// an icon drawn on it.
#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdk.h>

#include <cstring>

namespace {
// The icon as a pixbuf of its own size (a new reference).
GdkPixbuf* IconPixbuf(const IconResource& icon) {
  GdkPixbuf* pPixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon.nWidth, icon.nHeight);
  int stride = gdk_pixbuf_get_rowstride(pPixbuf);
  guchar* pPixels = gdk_pixbuf_get_pixels(pPixbuf);
  for (int y = 0; y < icon.nHeight; ++y) {
    // Copied row by row because the pixbuf may pad its rows: the source rows are packed, 64 bytes
    // apart for a 16-pixel icon, while the stride can be larger.
    std::memcpy(pPixels + y * stride, icon.pRGBA + y * icon.nWidth * 4,
                static_cast<size_t>(icon.nWidth) * 4);
  }
  return pPixbuf;
}

gboolean OnDrawSignal(GtkWidget*, cairo_t* cr, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnDraw(cr);
  // FALSE lets GTK's own drawing go on, so the controls are painted over what the handlers drew.
  return FALSE;
}
}  // namespace

void GtkDialogPeer::ConnectPaintSignals() {
  g_signal_connect(m_pWindow, "draw", G_CALLBACK(OnDrawSignal), this);
}

void GtkDialogPeer::SetIcon(const IconResource* pIcon, BOOL bBig) {
  GdkPixbuf*& pSlot = m_pIcons[bBig ? 1 : 0];
  if (pSlot != nullptr) g_object_unref(pSlot);
  pSlot = nullptr;
  if (pIcon != nullptr) {
    GdkPixbuf* pFull = IconPixbuf(*pIcon);
    // A 32-pixel icon set as the small one is scaled to 16 by 16; one already 16 wide goes into
    // the slot unscaled, with its reference.
    int size = bBig ? pIcon->nWidth : 16;
    pSlot = size == pIcon->nWidth ? pFull
                                  : gdk_pixbuf_scale_simple(pFull, size, size, GDK_INTERP_BILINEAR);
    if (pSlot != pFull) g_object_unref(pFull);
  }
  GList* pList = nullptr;
  for (GdkPixbuf* p : m_pIcons) {
    if (p != nullptr) pList = g_list_append(pList, p);
  }
  gtk_window_set_icon_list(GTK_WINDOW(m_pWindow), pList);
  // Frees the list cells only; m_pIcons keeps the references.
  g_list_free(pList);
}

void GtkDialogPeer::OnDraw(cairo_t* cr) {
  // BeginPaint hands this context out during WM_PAINT only; outside it returns null, on which
  // DrawIcon does nothing.
  m_pPaintContext = cr;
  m_owner.SendToHandlers(WM_PAINT, 0, 0);
  m_pPaintContext = nullptr;
}

void GtkDialogPeer::DrawIcon(void* hDC, int x, int y, const IconResource* pIcon) {
  auto* cr = static_cast<cairo_t*>(hDC);
  if (cr == nullptr || pIcon == nullptr) return;
  GdkPixbuf* pPixbuf = IconPixbuf(*pIcon);
  gdk_cairo_set_source_pixbuf(cr, pPixbuf, x, y);
  // Outside the icon's rectangle the source is transparent, so nothing else changes.
  cairo_paint(cr);
  g_object_unref(pPixbuf);
}
