#include "app/desktop_identity.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "app/window_icon_pixels.h"

namespace tuxia {

// TUXIA_APP_ID and TUXIA_VERSION come from the project's declaration in CMakeLists.txt.
void SetDesktopIdentity() {
  QApplication::setApplicationName(QStringLiteral(TUXIA_APP_ID));
  QApplication::setApplicationVersion(QStringLiteral(TUXIA_VERSION));
  // On Wayland the window's app id, on X11 the class that StartupWMClass names.
  QApplication::setDesktopFileName(QStringLiteral(TUXIA_APP_ID));
}

QIcon WindowIcon() {
  QIcon icon;
  for (const WindowIconPixels& size : kWindowIconPixels) {
    // The pixmap reads the carried pixels where they are: they are in its own format already.
    const QImage image(reinterpret_cast<const uchar*>(size.pixels), size.side, size.side,
                       size.side * 4, QImage::Format_ARGB32_Premultiplied);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace tuxia
