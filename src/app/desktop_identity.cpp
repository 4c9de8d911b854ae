#include "app/desktop_identity.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>

namespace tuxia {

using namespace Qt::StringLiterals;

// TUXIA_APP_ID and TUXIA_VERSION come from the project's declaration in CMakeLists.txt.
void SetDesktopIdentity() {
  QApplication::setApplicationName(QStringLiteral(TUXIA_APP_ID));
  QApplication::setApplicationVersion(QStringLiteral(TUXIA_VERSION));
  // On Wayland the window's app id, on X11 the class that StartupWMClass names.
  QApplication::setDesktopFileName(QStringLiteral(TUXIA_APP_ID));
  QIcon icon;
  // The sizes rendered from the SVG at build time, one folder each: :/icons/<n>x<n>/<id>.png.
  QDirIterator sizes(u":/icons"_s, {u"*.png"_s}, QDir::Files, QDirIterator::Subdirectories);
  while (sizes.hasNext()) icon.addFile(sizes.next());
  QApplication::setWindowIcon(icon);
}

}  // namespace tuxia
