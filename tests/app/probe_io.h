#pragma once
// What a probe inside the program under test shares with its test: a rectangle as one word,
// lines said on standard output, and commands read from standard input one a line.
#include <unistd.h>

#include <QObject>
#include <QRect>
#include <QSocketNotifier>
#include <QString>
#include <cstdio>
#include <functional>
#include <string>

namespace tuxia::test {

// "x,y,width,height".
inline QString Rect(const QRect& rect) {
  return QStringLiteral("%1,%2,%3,%4")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

// A line for the test, out at once: the test waits for it.
inline void SayLine(const char* prefix, const QString& line) {
  std::printf("%s%s\n", prefix, line.toUtf8().constData());
  std::fflush(stdout);
}

// Hands each whole line of standard input to `run`, on the GUI thread; stops at its end.
class StdinCommands {
 public:
  StdinCommands(QObject* owner, std::function<void(const QString&)> run)
      : notifier_(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner)),
        run_(std::move(run)) {
    QObject::connect(notifier_, &QSocketNotifier::activated, owner, [this] { Read(); });
  }
  StdinCommands(const StdinCommands&) = delete;
  StdinCommands& operator=(const StdinCommands&) = delete;

 private:
  void Read() {
    char buffer[4096];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      notifier_->setEnabled(false);
      return;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const QString command = QString::fromStdString(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      run_(command);
    }
  }

  QSocketNotifier* notifier_;
  std::function<void(const QString&)> run_;
  std::string pending_;
};

}  // namespace tuxia::test
