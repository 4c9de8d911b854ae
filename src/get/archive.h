#pragma once
// The archive of tuxia-get: the materials already done, kept in a file so that a run resumes.
#include <mutex>
#include <string>
#include <string_view>

#include "get/met_keys.h"

namespace tuxia::get {

// The plain-text list of material addresses already saved or found present, one a line.
class Archive {
 public:
  // Reads the file when there is one; false, with the reason, when it cannot be read or made.
  bool Open(const std::string& path, std::string* error);
  [[nodiscard]] bool Holds(std::string_view address) const;
  // Appends the address as a line of its own, and holds it from then on; nothing when no file
  // was opened. False, with the reason, when it could not be written whole.
  bool Add(std::string_view address, std::string* error);
  ~Archive();

 private:
  std::string path_;
  int fd_ = -1;
  bool cut_ = false;  // the last write failed
  mutable std::mutex mutex_;
  MetKeys addresses_;
};

}  // namespace tuxia::get
