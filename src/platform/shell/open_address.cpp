/*
 * Hands the address, read as UTF-8, to the desktop's default handler; the result of openUrl is
 * dropped.
 */
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/shell/shell.h"

namespace tuxia::platform {

void OpenAddress(std::string_view address) {
  QDesktopServices::openUrl(
      QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
}

}  // namespace tuxia::platform
