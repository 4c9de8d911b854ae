// The carried window icon is the icon data/ renders, size by size and pixel by pixel.
#include "app/desktop_identity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "gui_support.h"

namespace tuxia {
namespace {

// The icon as Qt reads it from the rendered PNGs (TUXIA_ICON_DIR/<n>x<n>/<app id>.png), smallest
// first, the way the window's icon used to be made at every start.
QIcon RenderedIcon() {
  const QDir folder(QStringLiteral(TUXIA_ICON_DIR));
  QStringList sizes = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  std::ranges::sort(sizes, {},
                    [](const QString& size) { return size.section(u'x', 0, 0).toInt(); });
  QIcon icon;
  for (const QString& size : sizes) {
    icon.addFile(folder.filePath(size + QStringLiteral("/" TUXIA_APP_ID ".png")));
  }
  return icon;
}

QImage Pixels(const QIcon& icon, QSize size) {
  return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(WindowIcon, CarriesEveryRenderedSizeWithItsPixels) {
  const QIcon rendered = RenderedIcon();
  const QIcon carried = WindowIcon();
  ASSERT_EQ(rendered.availableSizes().size(), 7);
  ASSERT_EQ(carried.availableSizes(), rendered.availableSizes());
  for (const QSize& size : rendered.availableSizes()) {
    const QImage expected = Pixels(rendered, size);
    ASSERT_EQ(expected.size(), size);
    EXPECT_TRUE(Pixels(carried, size) == expected) << size.width() << " x " << size.height();
  }
}

}  // namespace
}  // namespace tuxia
