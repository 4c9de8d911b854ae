/*
 * Builds and writes everything tuxia-get reports. Free functions turn a material into a JSON
 * object or a tab-separated line, converting the site's GBK text to UTF-8. Reporter keeps the
 * counts and writes to standard error under mutex_. A line meant for standard output is built
 * under mutex_ and written under outMutex_ only after mutex_ is released. Each standard-error
 * message clears the progress line first and redraws it afterwards, so messages never share a line
 * with it. Pausing and Resumed keep one pause per thread for the progress line, and Summary totals
 * the counts and failure reasons at the end.
 */
#include "get/report.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "batch/picture_info.h"
#include "text/codepage.h"

namespace tuxia::get {
namespace {

using std::chrono::steady_clock;

// Materials named in the summary for each reason of failure.
constexpr std::size_t kExamples = 3;

using batch::JsonString;

// Site texts are GBK; the terminal and JSON get UTF-8.
std::string Utf8(std::string_view gbk) { return GbkToUtf8(gbk); }

// kFailed breaks out of the switch to the shared return, and so would any value not listed.
const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSaved:
      return "saved";
    case Outcome::kExists:
      return "exists";
    case Outcome::kArchived:
      return "archived";
    case Outcome::kCopied:
      return "copied";
    case Outcome::kInLibrary:
      return "in-library";
    case Outcome::kFailed:
      break;
  }
  return "failed";
}

// Leaves out the braces so that JsonLine and JsonListLine can wrap the fields and add their own.
std::string Fields(const Material& material) {
  return "\"page\":" + std::to_string(material.page) +
         ",\"row\":" + batch::JsonRowNumber(Utf8(material.row[kNumberColumn])) +
         ",\"title\":" + JsonString(Utf8(material.row[kTitleColumn])) +
         ",\"material\":" + JsonString(Utf8(material.row[kPageColumn]));
}

// Divides by 1024 until the value drops below 1024 or reaches GiB: 900 gives "900 B", 1536 gives
// "1.5 KiB", and 5 TiB stays at "5120.0 GiB".
std::string Size(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 3) bytes /= 1024, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string MinutesSeconds(double seconds) {
  // Rounds to the nearest second, and minutes are not capped: 89.6 gives "1:30", and 3725 gives
  // "62:05".
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

// `file` and `md5` are written as they are; only the site's texts go through Utf8. A reason is
// added only for a failure.
std::string JsonLine(const MaterialReport& report) {
  std::string line = "{" + Fields(*report.material) +
                     ",\"picture\":" + JsonString(Utf8(report.picture)) +
                     ",\"file\":" + JsonString(report.file) + ",\"md5\":" + JsonString(report.md5) +
                     ",\"bytes\":" + std::to_string(report.bytes) +
                     ",\"outcome\":" + JsonString(OutcomeName(report.outcome));
  if (report.outcome == Outcome::kFailed) line += ",\"reason\":" + JsonString(report.failure);
  return line + "}";
}

std::string JsonListLine(const Material& material) { return "{" + Fields(material) + "}"; }

std::string ListLine(const Material& material) {
  return std::to_string(material.page) + "\t" + Utf8(material.row[kNumberColumn]) + "\t" +
         Utf8(material.row[kTitleColumn]) + "\t" + Utf8(material.row[kPageColumn]);
}

Reporter::Reporter(ReportSettings settings, std::FILE* out, std::FILE* err)
    : settings_(settings), out_(out), err_(err) {}

// Draws without forcing, so a burst of listings repaints the line at most every 100 ms.
void Reporter::Listed(std::size_t count) {
  std::lock_guard lock(mutex_);
  total_ += count;
  DrawProgress(false);
}

// The output line is only built while mutex_ is held and is written after the lock is released, so
// a slow reader of standard output does not block the counting.
void Reporter::Done(const MaterialReport& report) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    ++done_;
    bytes_ += report.bytes;
    switch (report.outcome) {
      case Outcome::kSaved:
        ++saved_;
        break;
      case Outcome::kExists:
        ++present_;
        break;
      case Outcome::kArchived:
        ++archived_;
        break;
      case Outcome::kCopied:
        ++copied_;
        break;
      case Outcome::kInLibrary:
        ++inLibrary_;
        break;
      case Outcome::kFailed: {
        // operator[] creates the entry on the first failure for a reason. The std::map orders the
        // reasons by string comparison, which is the order Summary uses, and only the first
        // kExamples addresses are kept.
        Failures& failures = failures_[report.failure];
        ++failures.count;
        if (failures.examples.size() < kExamples) {
          failures.examples.push_back(Utf8(report.material->row[kPageColumn]));
        }
        break;
      }
    }
    // In JSON mode a failure goes only to standard output, with no line on standard error.
    // Otherwise a failure line is printed unless the run is quiet or has been stopped.
    if (settings_.json) {
      line = JsonLine(report) + "\n";
    } else if (report.outcome == Outcome::kFailed && !settings_.quiet && !stopped_) {
      ClearProgress();
      const Material& material = *report.material;
      std::fprintf(err_, "tuxia-get: page %d row %s %s: %s (%s)\n", material.page,
                   material.row[kNumberColumn].c_str(), Utf8(material.row[kTitleColumn]).c_str(),
                   report.failure.c_str(), Utf8(material.row[kPageColumn]).c_str());
    }
    // Forced when the last material is done, so the final count is shown even within 100 ms of the
    // previous redraw.
    DrawProgress(done_ == total_);
  }
  if (!line.empty()) {
    std::lock_guard lock(outMutex_);
    Write(line);
  }
}

// Counted and printed even when quiet, as Warn and Trouble are; only Note is silenced by quiet.
void Reporter::Problem(std::string_view message) {
  std::lock_guard lock(mutex_);
  ++problems_;
  ClearProgress();
  std::fprintf(err_, "tuxia-get: %.*s\n", static_cast<int>(message.size()), message.data());
  DrawProgress(true);
}

void Reporter::Note(std::string_view message) {
  std::lock_guard lock(mutex_);
  if (settings_.quiet) return;
  ClearProgress();
  std::fprintf(err_, "tuxia-get: %.*s\n", static_cast<int>(message.size()), message.data());
  DrawProgress(true);
}

void Reporter::Warn(std::string_view message) {
  std::lock_guard lock(mutex_);
  ClearProgress();
  std::fprintf(err_, "tuxia-get: %.*s\n", static_cast<int>(message.size()), message.data());
  DrawProgress(true);
}

void Reporter::Trouble(std::string_view message) {
  std::lock_guard lock(mutex_);
  troubled_ = true;
  ClearProgress();
  std::fprintf(err_, "tuxia-get: %.*s\n", static_cast<int>(message.size()), message.data());
  DrawProgress(true);
}

void Reporter::Stop(std::string_view reason) {
  std::lock_guard lock(mutex_);
  // Only the first call prints. The progress line is left cleared and is not redrawn here.
  if (stopped_) return;
  stopped_ = true;
  ClearProgress();
  std::fprintf(err_, "tuxia-get: stopped: %.*s\n", static_cast<int>(reason.size()), reason.data());
  std::fflush(err_);
}

void Reporter::Summary(Ending ending) {
  std::lock_guard lock(mutex_);
  ClearProgress();
  // When quiet, nothing is printed, not even the failures; the flush still pushes out what earlier
  // calls wrote.
  if (settings_.quiet) {
    std::fflush(err_);
    return;
  }
  std::size_t failed = 0;
  std::string reasons;
  std::string examples;
  for (const auto& [reason, failures] : failures_) {
    failed += failures.count;
    reasons += (reasons.empty() ? "" : ", ") + reason + ": " + std::to_string(failures.count);
    examples += "tuxia-get:   " + reason + ": ";
    for (std::size_t i = 0; i < failures.examples.size(); ++i) {
      examples += (i == 0 ? "" : ", ") + failures.examples[i];
    }
    // Example: 5 failures with 3 examples end with " and 2 more".
    if (failures.count > failures.examples.size()) {
      examples += " and " + std::to_string(failures.count - failures.examples.size()) + " more";
    }
    examples += "\n";
  }
  const char* prefix = ending == Ending::kInterrupted ? "interrupted; "
                       : ending == Ending::kStopped   ? "stopped; "
                                                      : "";
  std::string line = "tuxia-get: " + std::string(prefix) + "saved " + std::to_string(saved_) +
                     ", already present " + std::to_string(present_) +
                     (copied_ > 0 ? ", copied from the library " + std::to_string(copied_) : "") +
                     (inLibrary_ > 0 ? ", in the library " + std::to_string(inLibrary_) : "") +
                     ", skipped by the archive " + std::to_string(archived_) + ", failed " +
                     std::to_string(failed);
  // Example: "tuxia-get: saved 8, already present 1, skipped by the archive 0, failed 2 (timeout:
  // 2)"; the library parts appear only when they are above zero.
  if (!reasons.empty()) line += " (" + reasons + ")";
  if (problems_ > 0) line += "; listing pages failed: " + std::to_string(problems_);
  std::fprintf(err_, "%s\n%s", line.c_str(), examples.c_str());
  std::fflush(err_);
}

bool Reporter::AnyFailed() const {
  std::lock_guard lock(mutex_);
  // failures_ gains an entry on the first material failure, so a non-empty map means at least one
  // material failed.
  return problems_ > 0 || troubled_ || !failures_.empty();
}

void Reporter::Print(std::string_view line) {
  // Uses only outMutex_, so it can run while another thread holds mutex_.
  std::lock_guard lock(outMutex_);
  Write(std::string(line) + "\n");
}

void Reporter::Pausing(batch::Clock::duration pause, std::string_view why) {
  std::lock_guard lock(mutex_);
  // Keyed by the calling thread, so each thread has at most one pause; a second Pausing replaces
  // the first, and Resumed removes it.
  pauses_[std::this_thread::get_id()] = {steady_clock::now() + pause, std::string(why)};
  DrawProgress(true);
}

void Reporter::Resumed() {
  std::lock_guard lock(mutex_);
  pauses_.erase(std::this_thread::get_id());
  DrawProgress(true);
}

void Reporter::Write(std::string_view text) {
  // After a failed write nothing more goes out, so no later line follows a cut one.
  if (outputError_ != 0) return;
  // errno is cleared first, so a failed write that leaves errno untouched is recorded as EIO.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out_) == text.size() && std::fflush(out_) == 0) {
    return;
  }
  outputError_ = errno != 0 ? errno : EIO;
  // The interrupt watcher ends the run: quietly for a closed pipe, else with the reason.
  kill(getpid(), SIGPIPE);
}

// Callers hold mutex_. An unforced call within 100 ms of the last redraw does nothing.
void Reporter::DrawProgress(bool force) {
  if (!settings_.progress) return;
  const auto now = steady_clock::now();
  if (!force && now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
  // The time left scales the elapsed time by what remains: 30 s for 10 of 40 materials gives 30 /
  // 10 × 30 = 90 s, shown as "1:30 left". It is shown only while 0 < done_ < total_.
  const std::string left = done_ > 0 && done_ < total_
                               ? MinutesSeconds(seconds / static_cast<double>(done_) *
                                                static_cast<double>(total_ - done_)) +
                                     " left"
                               : std::string("--:-- left");
  // The pause that ends last, in whole seconds left.
  std::string pause;
  const Pause* longest = nullptr;
  for (const auto& [thread, p] : pauses_) {
    if (longest == nullptr || p.until > longest->until) longest = &p;
  }
  if (longest != nullptr) {
    // A pause that has already passed counts as 0, and the rest is rounded up: 2.1 s left shows
    // "waiting 3 s".
    const double wait = std::chrono::duration<double>(longest->until - now).count();
    pause = "  waiting " + std::to_string(static_cast<long>(std::ceil(std::max(wait, 0.0)))) +
            " s: " + longest->why;
  }
  // "\r" returns to the start of the line and "\x1b[K" erases what is left of it, so a shorter
  // line leaves none of a longer one behind.
  std::fprintf(err_, "\r%zu/%zu materials  %s  %s/s  %s%s\x1b[K", done_, total_,
               Size(static_cast<double>(bytes_)).c_str(), Size(rate).c_str(), left.c_str(),
               pause.c_str());
  std::fflush(err_);
  lineShown_ = true;
}

void Reporter::ClearProgress() {
  // Writes nothing when no progress line is on screen, so a run without progress adds no escape
  // codes to standard error.
  if (!lineShown_) return;
  std::fputs("\r\x1b[K", err_);
  lineShown_ = false;
}

}  // namespace tuxia::get
