// A Qt plugin that the window-frame test loads into the program through Qt's own
// QT_QPA_GENERIC_PLUGINS variable. Once the program's window is on the screen it chooses 下载
// with no picture shown, so that the status line has something to say, and from then on writes a
// line to its standard output whenever what the window system shows of the window changes:
//   frame-probe: frame=x,y,w,h margins=l,t,r,b client=x,y,w,h strip=x,y,w,h list=x,y,w,h line=n
// (the frame's outer rectangle, the window manager's frame margins, the client area on the
// screen, the status line's and the list's rectangles in the client area, and the height of a line
// of the status line's font). It reads commands from its standard input: "grab <file>" saves a
// picture of the screen under the frame to <file> and answers "frame-probe: grab saved" or
// "frame-probe: grab failed"; "focus <name>" gives the control of that object name the keyboard
// focus and answers "frame-probe: focused <its palette's highlight colour, #rrggbb>" once it has it
// or "frame-probe: focus failed"; "fill <n>" appends n rows of texts to the list and answers
// "frame-probe: filled"; "close" closes the window as its close button would.

#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string>

#include "../probe_io.h"

namespace {

using tuxia::test::Rect;

using namespace Qt::StringLiterals;

void Say(const QString& line) { tuxia::test::SayLine("frame-probe: ", line); }

class FrameProbe : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(object);
    if (!started_ && event->type() == QEvent::Expose && window != nullptr && window->isTopLevel() &&
        window->type() == Qt::Window && window->isExposed()) {
      started_ = true;
      QTimer::singleShot(0, this, [this, window] { Start(window); });
    }
    return false;
  }

 private:
  void Start(QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowHandle() == window) window_ = widget;
    }
    if (window_ == nullptr) return;
    if (auto* download = window_->findChild<QAction*>(QStringLiteral("下载"))) download->trigger();
    connect(&watch_, &QTimer::timeout, this, [this] { Report(); });
    watch_.start(10);
    Report();
    commands_ = std::make_unique<tuxia::test::StdinCommands>(
        this, [this](const QString& command) { Run(command); });
  }

  [[nodiscard]] QRect Frame() const {
    return window_->geometry().marginsAdded(window_->windowHandle()->frameMargins());
  }

  void Report() {
    const QMargins margins = window_->windowHandle()->frameMargins();
    const QWidget* strip = window_->findChild<QWidget*>(QStringLiteral("状态栏1"));
    const QWidget* list = window_->findChild<QWidget*>(QStringLiteral("超级列表框1"));
    const QString line =
        QStringLiteral("frame=%1 margins=%2,%3,%4,%5 client=%6 strip=%7 list=%8 line=%9")
            .arg(Rect(Frame()))
            .arg(margins.left())
            .arg(margins.top())
            .arg(margins.right())
            .arg(margins.bottom())
            .arg(Rect(window_->geometry()), Rect(strip ? strip->geometry() : QRect()),
                 Rect(list ? list->geometry() : QRect()))
            .arg(strip ? strip->fontMetrics().height() : 0);
    if (line == last_) return;
    last_ = line;
    Say(line);
  }

  void Run(const QString& command) {
    if (command.startsWith(QStringLiteral("grab "))) {
      // What the window shows now, painted and handed to the X server before the screen is read.
      window_->repaint();
      const QRect frame = Frame();
      const QPixmap shot = window_->windowHandle()->screen()->grabWindow(
          0, frame.x(), frame.y(), frame.width(), frame.height());
      Say(shot.save(command.mid(5), "PNG") ? QStringLiteral("grab saved")
                                           : QStringLiteral("grab failed"));
    } else if (command.startsWith(QStringLiteral("focus "))) {
      Focus(window_->findChild<QWidget*>(command.mid(6)), 500);
    } else if (command.startsWith(QStringLiteral("fill "))) {
      Fill(command.mid(5).toInt());
    } else if (command == QStringLiteral("close")) {
      watch_.stop();
      window_->close();
    }
  }

  // Asks for the focus and looks again every 10 ms, `tries` times at most.
  void Focus(QWidget* control, int tries) {
    if (control == nullptr || tries == 0) return Say(QStringLiteral("focus failed"));
    if (control->hasFocus()) {
      // Painted and handed to the X server before anyone reads the screen.
      window_->repaint();
      return Say(u"focused "_s + control->palette().color(QPalette::Highlight).name());
    }
    window_->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(10, this, [this, control, tries] { Focus(control, tries - 1); });
  }

  void Fill(int rows) {
    auto* list = window_->findChild<QTableWidget*>(QStringLiteral("超级列表框1"));
    if (list == nullptr) return Say(QStringLiteral("fill failed"));
    for (int i = 0; i < rows; ++i) {
      const int row = list->rowCount();
      list->insertRow(row);
      list->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
      list->setItem(row, 1, new QTableWidgetItem(u"素材 "_s + QString::number(row + 1)));
    }
    Say(QStringLiteral("filled"));
  }

  bool started_ = false;
  QWidget* window_ = nullptr;
  QTimer watch_;
  std::unique_ptr<tuxia::test::StdinCommands> commands_;
  QString last_;
};

}  // namespace

class FrameProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "frame_probe.json")

 public:
  // The application owns what this returns and deletes it at its end.
  QObject* create(const QString&, const QString&) override {
    auto* probe = new FrameProbe;
    QCoreApplication::instance()->installEventFilter(probe);
    return probe;
  }
};

#include "frame_probe.moc"
