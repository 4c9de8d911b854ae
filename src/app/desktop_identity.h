#pragma once
// What the desktop knows the program by: the application id that names its desktop entry, its
// icon and its metadata, the version, and the window icon the program carries.
#include <QIcon>

namespace tuxia {

// Once the QApplication exists and before the window is created; the window itself is unchanged.
void SetDesktopIdentity();

// The carried window icon at every rendered size, ready to show: nothing is decoded.
[[nodiscard]] QIcon WindowIcon();

}  // namespace tuxia
