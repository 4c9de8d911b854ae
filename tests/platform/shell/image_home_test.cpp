// The decoders' home thread, with Qt's real image plugins, in a child process of its own so
// that no earlier use of Qt has chosen a home already.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/shell/image_check.h"

namespace tuxia::platform {
namespace {

Bytes SmallJpeg() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return {data.begin(), data.end()};
}

// 0 when the JPEG plugin, loaded by a worker's decode, belongs to the main thread.
int PluginHomeAfterAWorkersDecode(bool makeHome) {
  if (makeHome) MakeImageDecodingHome();
  std::mutex mutex;
  std::condition_variable changed;
  bool decoded = false;
  bool checked = false;
  std::thread worker([&] {
    const bool good = DecodedImageSize(SmallJpeg()).has_value();
    std::unique_lock lock(mutex);
    decoded = true;
    changed.notify_all();
    // Alive while the main thread looks, so that nothing is read of an ended thread.
    changed.wait(lock, [&] { return checked; });
    if (!good) _exit(3);
  });
  int status = 1;
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return decoded; });
    QPluginLoader loader(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         "/imageformats/libqjpeg.so");
    const QObject* plugin = loader.instance();
    if (plugin == nullptr) status = 2;
    if (plugin != nullptr && plugin->thread() == QThread::currentThread()) status = 0;
    checked = true;
    changed.notify_all();
  }
  worker.join();
  return status;
}

int InChild(bool makeHome) {
  const pid_t child = fork();
  if (child == 0) _exit(PluginHomeAfterAWorkersDecode(makeHome));
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(ImageDecodingHome, PluginsAWorkerLoadsBelongToTheHomeThread) { EXPECT_EQ(InChild(true), 0); }

// Without a home the worker that decoded first is Qt's main thread, and the plugin is its.
TEST(ImageDecodingHome, WithoutOneTheFirstDecodingThreadTakesThePlugins) {
  EXPECT_EQ(InChild(false), 1);
}

}  // namespace
}  // namespace tuxia::platform
