#pragma once
// A site of canned pages on 127.0.0.1 for the handler tests (also used by tests/browse): the
// program's host points at it while it lives, and it records every request target as sent.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/site.h"

namespace tuxia {

class LocalSite {
 public:
  LocalSite() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::optional<Page> page;
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(request.target);
        const auto found = pages_.find(request.target);
        if (found != pages_.end()) page = found->second;
      }
      if (!page) {
        response.status = 404;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(page->delayMs));
      response.status = page->status;
      response.set_content(page->body, "text/html");
    });
    // One request per connection, so that stopping never waits on an idle kept-alive one.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    SetSiteHost(Host());
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that has started listening.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LocalSite() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  LocalSite(const LocalSite&) = delete;
  LocalSite& operator=(const LocalSite&) = delete;

  // "127.0.0.1:<port>"
  [[nodiscard]] std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The full address of a path on this site.
  [[nodiscard]] std::string Address(const std::string& target) const {
    return "http://" + Host() + target;
  }

  // Answers a request for exactly `target` (path and query) with `body`, `delayMs` after it came.
  void Serve(const std::string& target, std::string body, int status = 200, int delayMs = 0) {
    std::lock_guard lock(mutex_);
    pages_[target] = {status, std::move(body), delayMs};
  }

  // Every request target received so far, in order.
  [[nodiscard]] std::vector<std::string> Targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  struct Page {
    int status;
    std::string body;
    int delayMs;
  };

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::vector<std::string> targets_;
};

}  // namespace tuxia
