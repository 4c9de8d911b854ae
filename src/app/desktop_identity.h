#pragma once
// What the desktop knows the program by: the application id that names its desktop entry, its
// icon and its metadata, the version, and the window icon the program carries.

namespace tuxia {

// Once the QApplication exists and before the window is created; the window itself is unchanged.
void SetDesktopIdentity();

}  // namespace tuxia
