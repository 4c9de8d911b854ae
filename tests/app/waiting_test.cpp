// While a request waits, the window keeps drawing: timers run and the status line counts the
// time and bytes and repaints. A click that arrives meanwhile still waits for the points where
// the request dispatches pending messages, and runs nested there.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QCoreApplication>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/program.h"
#include "app/status_line.h"
#include "browse/search.h"
#include "gui_support.h"
#include "local_servers.h"
#include "platform/pending_messages.h"
#include "preview/local_site.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

using test::Find;

const std::string kSearch = "/index.php?m=search&a=pinYin&keyword=&stype=5&drawingz=undefined";
const std::string kElementPage =
    Gbk("<img src=\"/a.png\" alt=\"花朵\" title=\"花朵免抠\" />\n"
        "<span onclick=\"page(7,1001)\">透明PNG</span>\n");

// Counts the paints of the status line while it tells of the search's wait.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(StatusLine* line) : line_(line) { line->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && line_->Text().startsWith(u"正在搜索")) ++paints;
    return false;
  }

 private:
  const StatusLine* line_;
};

// The real dispatcher of pending messages, counting its calls and telling whether one runs.
class Dispatcher {
 public:
  Dispatcher()
      : previous_(platform::SetPendingMessagesHook([this] {
          ++calls;
          ++depth;
          QCoreApplication::processEvents();
          --depth;
        })) {}
  ~Dispatcher() { platform::SetPendingMessagesHook(previous_); }
  int calls = 0;
  int depth = 0;

 private:
  std::function<void()> previous_;
};

// A timer ticking every 20 ms that keeps every text the status line shows.
class Watch {
 public:
  explicit Watch(const StatusLine* line) {
    QObject::connect(&timer_, &QTimer::timeout, [this, line] {
      ++ticks;
      texts.insert(line->Text().toStdString());
    });
    timer_.start(20);
  }
  int ticks = 0;
  std::set<std::string> texts;

 private:
  QTimer timer_;
};

// A press and a release on `control`, queued as the window system queues a user's click.
void QueueClick(QWidget* control) {
  QWindow* window = control->window()->windowHandle();
  const QPointF at = control->mapTo(control->window(), control->rect().center());
  const QPointF global = control->mapToGlobal(control->rect().center());
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void Click(QWidget* control) {
  test::Mouse(QTest::MouseClick, control, Qt::LeftButton, control->rect().center());
}

TEST(Waiting, TheWindowDrawsWhileTheSearchWaitsAndAClickWaitsForADispatchPoint) {
  SearchToken().clear();
  LocalSite site;
  site.Serve(kSearch, R"({"res":"TOK","uid":"0"})", 200, 2000);
  site.Serve("/image/TOK.html", kElementPage);
  Dispatcher dispatcher;
  struct Run {
    bool inDispatch;
    int dispatches;
  };
  std::vector<Run> jumps;
  WindowHandlers handlers = ProgramHandlers();
  handlers.pageJumpClicked = [&](MainWindow&) {
    jumps.push_back({dispatcher.depth > 0, dispatcher.calls});
  };
  MainWindow window(test::kSiteAddress, handlers);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* line = Find<StatusLine>(window, "状态栏1");
  PaintCounter paints(line);
  Watch watch(line);
  int dispatchesAtClick = -1;
  // Fires only while the search waits: nothing else runs the event loop then.
  QTimer::singleShot(300, [&] {
    dispatchesAtClick = dispatcher.calls;
    QueueClick(Find(window, "按钮2"));
  });

  // The window as it waits, for anyone to look at.
  QTimer::singleShot(1200, [&] {
    EXPECT_TRUE(window.grab().save(QStringLiteral(TUXIA_BUILD_DIR "/status-waiting.png"), "PNG"));
  });
  Click(Find(window, "按钮1"));

  // About 30 rounds a second for two seconds; a hung window would show none.
  EXPECT_GE(watch.ticks, 10);
  // "正在搜索…", then "正在搜索… 1 秒", each drawn while the search waits.
  EXPECT_GE(paints.paints, 2);
  EXPECT_TRUE(watch.texts.contains("正在搜索…"));
  EXPECT_TRUE(watch.texts.contains("正在搜索… 1 秒"));
  // The click came while no dispatch point had been reached, and ran inside the first one, as
  // it would with a window that drew nothing while it waited.
  EXPECT_EQ(dispatchesAtClick, 0);
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_TRUE(jumps[0].inDispatch);
  EXPECT_EQ(jumps[0].dispatches, 1);
  EXPECT_EQ(line->Text().toStdString(), "元素 · 第 1 页 · 1 条");
}

TEST(Waiting, ThePictureDownloadKeepsTheWindowDrawnAndCountsItsBytes) {
  SearchToken().clear();
  test::HttpServer images([](httplib::Server& server) {
    server.Get("/slow.png", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          20000, "image/png", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const std::string half(10000, 'x');
            return sink.write(half.data(), half.size());
          });
    });
  });
  LocalSite site;
  site.Serve(kSearch, R"({"res":"TOK","uid":"0"})");
  site.Serve("/image/TOK.html", kElementPage);
  site.Serve("/sucai/1001.html", "<link rel=\"alternate\" href=\"" + site.Address("/m/1001.html") +
                                     "\" /><meta name=\"m\" />");
  site.Serve("/m/1001.html",
             "<div class=\"m-pic\"><img src=\"" + images.Url("/slow.png") + "\" /></div>");
  MainWindow window(test::kSiteAddress, ProgramHandlers());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Click(Find(window, "按钮1"));
  auto* line = Find<StatusLine>(window, "状态栏1");
  auto* list = Find<QTableWidget>(window, "超级列表框1");
  Watch watch(line);

  test::Mouse(QTest::MouseClick, list->viewport(), Qt::LeftButton,
              list->visualRect(list->model()->index(0, 1)).center());

  EXPECT_GE(watch.ticks, 1);
  EXPECT_TRUE(watch.texts.contains("正在下载图片… 1 秒 · 9.8 KB / 19.5 KB"));
  EXPECT_EQ(line->Text().toStdString(), "第 1 行「花朵」：不是图片（19.5 KB）");
}

}  // namespace
}  // namespace tuxia
