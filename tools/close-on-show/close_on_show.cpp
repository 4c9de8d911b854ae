// Closes a program's first window once it is on the screen, as a user clicking its close button
// would, after printing what the desktop sees of the program: its window title, application
// name, desktop file name and the sizes of its window icon. tools/check-install reads that line.
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

QString IconSizes() {
  QStringList sizes;
  for (const QSize& size : QGuiApplication::windowIcon().availableSizes()) {
    sizes << QString::number(size.width());
  }
  return sizes.isEmpty() ? QStringLiteral("none") : sizes.join(u',');
}

void ReportAndClose(QWindow* window) {
  const QString line = QStringLiteral("close-on-show: title=%1 application=%2 desktop=%3 icon=%4")
                           .arg(window->title(), QGuiApplication::applicationName(),
                                QGuiApplication::desktopFileName(), IconSizes());
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
  window->close();
}

class CloseOnShow : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(object);
    if (!done_ && event->type() == QEvent::Expose && window != nullptr && window->isTopLevel() &&
        window->type() == Qt::Window && window->isExposed()) {
      done_ = true;
      // Once the exposure has been painted.
      QTimer::singleShot(0, window, [window] { ReportAndClose(window); });
    }
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

class CloseOnShowPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "close_on_show.json")

 public:
  // The application owns what this returns and deletes it at its end.
  QObject* create(const QString&, const QString&) override {
    auto* filter = new CloseOnShow;
    QCoreApplication::instance()->installEventFilter(filter);
    return filter;
  }
};

#include "close_on_show.moc"
