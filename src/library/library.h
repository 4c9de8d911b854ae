#pragma once
// The library: one record of every picture saved or found present, in a SQLite file that the
// window and any number of tuxia-get runs share. Writes never fail a save: a library that cannot
// be opened or written says so as a value, and the caller goes on without the record.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tuxia::library {

enum class State { kPresent = 0, kMissing = 1, kChanged = 2 };

// Texts in UTF-8.
struct Record {
  std::string md5;
  std::int64_t bytes = 0;
  std::string format;  // png, jpg, gif, webp, bmp
  int width = 0;
  int height = 0;
  std::string path;      // absolute
  std::string material;  // the material's page address
  std::string title;
  std::string keyword;
  std::string category;
  std::string host;     // the site's
  std::string picture;  // the picture's own address
  std::chrono::system_clock::time_point saved;
  // The file's modification time in nanoseconds since 1970, taken from the file when recorded.
  std::int64_t modified = 0;
  State state = State::kPresent;

  bool operator==(const Record&) const = default;
};

// What a call came to: `value` when `error` is empty.
template <typename T>
struct Answer {
  T value{};
  std::string error;
  [[nodiscard]] bool ok() const { return error.empty(); }
};

// How a save came by the file it records.
enum class Placing { kWritten, kFoundThere };

// Counts and bytes of the records of one category or keyword.
struct Tally {
  std::string name;
  std::int64_t count = 0;
  std::int64_t bytes = 0;
};

class Library;

struct Opened {
  std::unique_ptr<Library> library;  // null when the library is unavailable
  std::string unavailable;           // why, when it is
  // For the user, once: a broken library file was moved aside and a new one started.
  std::string notice;
};

// How long a write waits for another process's write before it is dropped.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// $XDG_DATA_HOME/tuxia/library.sqlite3, or ~/.local/share/tuxia/library.sqlite3.
[[nodiscard]] std::string DefaultLibraryFile();

// True for the first caller in the process only: whoever is told that a record went missing
// says so to the user once.
[[nodiscard]] bool FirstMissingRecord();

// The MD5 of a file's bytes as 32 lower-case hexadecimal digits, read a piece at a time; empty
// when it cannot be read.
[[nodiscard]] std::string FileMd5(const std::string& path);

// Safe from several threads: one connection, its use in turn.
class Library {
 public:
  // Opens `file`, making its folder (0700) and the file (0600) when missing, in WAL mode, with
  // the schema brought to the current version. A file that is not a database, or whose schema
  // is newer than this program knows, is moved aside as "<file>.broken-<UTC time>" and a new one
  // started, which `notice` tells. A library that cannot be written is unavailable.
  [[nodiscard]] static Opened Open(const std::string& file);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Records the picture at `record.path`: one record a path. A file the save wrote replaces the
  // record of its path. A file it found there already, holding the bytes of a present record of
  // its path, keeps that record's material, texts, addresses and time of save: a record describes
  // the save that wrote its file, as the record beside the file does, and a listing rerun leaves
  // it as it was. The modification time is taken from the file, which must be there. Waits up to
  // kBusyTimeout for other writers; an error when the record could not be written.
  Answer<bool> Add(Record record, Placing placing = Placing::kWritten);
  // The records of pictures of these material addresses, files present or not recorded so, in
  // the order they were first recorded.
  Answer<std::vector<Record>> OfMaterials(std::span<const std::string> materials);
  // A record of `md5` whose file holds its bytes: the same size and modification time as
  // recorded, or, when they differ, the same MD5 again. Records found missing or changed on the
  // way are marked so.
  Answer<std::optional<Record>> IntactCopy(std::string_view md5);
  // Every record holding every text in its title, keyword or file name, by path; those of files
  // known to be missing are left out.
  Answer<std::vector<Record>> Find(std::span<const std::string> texts);
  // Every record, by path.
  Answer<std::vector<Record>> All();
  Answer<bool> Mark(const std::string& path, State state);
  // The number of records removed.
  Answer<int> Forget(const std::string& path);
  // By category or by keyword, the largest count first.
  Answer<std::vector<Tally>> TallyByCategory();
  Answer<std::vector<Tally>> TallyByKeyword();

  // The connection and its prepared statements.
  struct Parts;

 private:
  explicit Library(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
  std::mutex mutex_;
};

}  // namespace tuxia::library
