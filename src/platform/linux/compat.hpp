// The GTK 4 and WebKitGTK 6.0 releases this layer builds with, and the one place that deals with
// their differences.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#if !GTK_CHECK_VERSION(4, 6, 0)
#error "GTK 4.6 or later is needed (gtk_window_unminimize, GdkTexture from bytes)"
#endif
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is needed (script messages with a reply)"
#endif

namespace qelto::platform::gtk::compat {

inline void load_css(GtkCssProvider* provider, const char* css) {
#if GTK_CHECK_VERSION(4, 12, 0)
  gtk_css_provider_load_from_string(provider, css);
#else
  gtk_css_provider_load_from_data(provider, css, -1);
#endif
}

// Copies a texture's pixels as 8-bit red, green, blue, alpha rows, straight (not premultiplied)
// alpha, into `rgba`, which must hold width * height * 4 bytes.
inline void download_rgba(GdkTexture* texture, guchar* rgba, gsize stride) {
#if GTK_CHECK_VERSION(4, 10, 0)
  GdkTextureDownloader* downloader = gdk_texture_downloader_new(texture);
  gdk_texture_downloader_set_format(downloader, GDK_MEMORY_R8G8B8A8);
  gdk_texture_downloader_download_into(downloader, rgba, stride);
  gdk_texture_downloader_free(downloader);
#else
  // Older releases offer only premultiplied BGRA (on little-endian machines): convert.
  const int width = gdk_texture_get_width(texture);
  const int height = gdk_texture_get_height(texture);
  gdk_texture_download(texture, rgba, stride);
  for (int row = 0; row < height; ++row) {
    guchar* pixel = rgba + row * stride;
    for (int column = 0; column < width; ++column, pixel += 4) {
      const guchar alpha = pixel[3];
      const guchar blue = pixel[0];
      pixel[0] = alpha == 0 ? 0 : static_cast<guchar>(pixel[2] * 255 / alpha);
      pixel[1] = alpha == 0 ? 0 : static_cast<guchar>(pixel[1] * 255 / alpha);
      pixel[2] = alpha == 0 ? 0 : static_cast<guchar>(blue * 255 / alpha);
    }
  }
#endif
}

}  // namespace qelto::platform::gtk::compat
