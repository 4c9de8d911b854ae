/*
 * Keeps a SQLite file of records about saved pictures and answers lookups over it. Open makes the
 * folder and file with owner-only modes, then TryOpen checks the schema version, prepares the
 * statements, turns on the write-ahead log and migrates an older schema; a file judged broken is
 * renamed aside with a UTC stamp and a fresh one is started, once. Each Library method holds
 * `mutex_` while it uses the one connection and the prepared statements in Parts, and Use resets
 * each statement around its use. Add upserts by path and feeds the full-text search in groups of
 * kSearchGroup, and Find brings the search up to date before it queries.
 */
#include "library/library.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "library/schema.h"
#include "library/sqlite.h"

namespace tuxia::library {
namespace {

namespace fs = std::filesystem;

// The order here is the order RecordAt reads, column 0 to 14; Find joins these same columns, so a
// column added or moved must change RecordAt too.
constexpr std::string_view kColumns =
    "pictures.md5, pictures.bytes, pictures.format, pictures.width, pictures.height, "
    "pictures.path, pictures.material, pictures.title, pictures.keyword, pictures.category, "
    "pictures.host, pictures.picture, pictures.saved, pictures.modified, pictures.state";

std::string Select(std::string_view rest) {
  return "SELECT " + std::string(kColumns) + " FROM pictures " + std::string(rest);
}

// `saved` comes back as whole seconds since the epoch, as Add binds it; `modified` stays in
// nanoseconds for the exact comparison in IntactCopy.
Record RecordAt(const Statement& row) {
  Record record;
  record.md5 = row.Text(0);
  record.bytes = row.Number(1);
  record.format = row.Text(2);
  record.width = static_cast<int>(row.Number(3));
  record.height = static_cast<int>(row.Number(4));
  record.path = row.Text(5);
  record.material = row.Text(6);
  record.title = row.Text(7);
  record.keyword = row.Text(8);
  record.category = row.Text(9);
  record.host = row.Text(10);
  record.picture = row.Text(11);
  record.saved = std::chrono::system_clock::time_point(std::chrono::seconds(row.Number(12)));
  record.modified = row.Number(13);
  const std::int64_t state = row.Number(14);
  // Stored state 1 reads as missing, 2 as changed, and any other value, 0 included, as present.
  record.state = state == 1 ? State::kMissing : state == 2 ? State::kChanged : State::kPresent;
  return record;
}

// Resets a statement when its use ends, so that no read stays open between calls.
class Use {
 public:
  // Resetting on entry as well as on exit means a statement left mid-read by an earlier caller
  // starts clean before its parameters are bound.
  explicit Use(Statement& statement) : statement_(statement.Reset()) {}
  ~Use() { statement_.Reset(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  Statement* operator->() { return &statement_; }

 private:
  Statement& statement_;
};

// Seconds and nanoseconds as one number, so that 2 s and 5 ns give 2000000005; two records match
// only when this value is equal.
std::int64_t ModificationNanoseconds(const struct stat& status) {
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

std::string SystemReason(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

// "20261213T043000Z".
std::string CompactUtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // Sixteen characters and the terminator fit well within the 32 bytes.
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// TryOpen turns on extended result codes, so the low byte is masked off to get the primary code:
// an extended code for corruption still counts as broken.
bool IsBroken(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The folder 0700 and the file 0600 when they are new; an empty text, or why they cannot be.
std::string MakePlace(const std::string& file) {
  // Only the last folder gets 0700; its parents come from create_directories with the usual mode,
  // and a failure there shows up as mkdir's error.
  const fs::path folder = fs::path(file).parent_path();
  std::error_code error;
  if (!folder.empty() && !fs::exists(folder, error)) {
    fs::create_directories(folder.parent_path(), error);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return SystemReason("cannot make the folder", folder.string(), errno);
    }
  }
  // O_EXCL leaves a file that already exists untouched; only a file made here gets fchmod, which
  // sets 0600 whatever the umask removed.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    fchmod(fd, 0600);
    close(fd);
  } else if (errno != EEXIST) {
    return SystemReason("cannot make", file, errno);
  }
  return {};
}

// A broken file is moved aside and tried again; an unavailable one turns the library off for the
// run with the reason.
enum class Kind { kOpen, kBroken, kUnavailable };

// "column = ?parameter, ", but where a file found there (?15 = 1) holds the bytes of the present
// record of its path, which keeps its value. The right-hand sides read the row as it was.
std::string Kept(std::string_view column, int parameter) {
  // Kept("title", 8) gives "title = iif(?15 = 1 AND md5 = ?1 AND state = 0, title, ?8), ", so only
  // a found-there picture with the same bytes as a present record keeps the old title.
  const std::string name(column);
  return name + " = iif(?15 = 1 AND md5 = ?1 AND state = 0, " + name + ", ?" +
         std::to_string(parameter) + "), ";
}

// Records added go into the search together, this many at a time, and before every search (the
// last few of a run wait for the next writer or search): each time the search takes records makes
// a new segment of its index, and one a record cost most of the record's write.
constexpr int kSearchGroup = 64;

}  // namespace

// Owned by one Library and used only under its mutex: the connection and every statement prepared
// on it.
struct Library::Parts {
  Connection connection;
  // Records added by this connection since it last brought the search up to date.
  int unindexed = 0;
  Statement add;
  Statement indexNew;
  Statement ofMaterial;
  Statement ofMd5;
  Statement mark;
  Statement restamp;
  Statement forget;
  Statement all;
  Statement byCategory;
  Statement byKeyword;

  // Prepares every statement; false when one does not prepare.
  bool Prepare() {
    // An upsert keyed on path: a new path inserts a present record; an existing path always takes
    // the new bytes, size, format, dimensions and modification time and becomes present, while the
    // descriptive columns follow Kept.
    add = Statement(connection,
                    "INSERT INTO pictures(md5, bytes, format, width, height, path, material, "
                    "title, keyword, category, host, picture, saved, modified, state) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 0) "
                    "ON CONFLICT(path) DO UPDATE SET md5 = ?1, bytes = ?2, format = ?3, "
                    "width = ?4, height = ?5, " +
                        Kept("material", 7) + Kept("title", 8) + Kept("keyword", 9) +
                        Kept("category", 10) + Kept("host", 11) + Kept("picture", 12) +
                        Kept("saved", 13) + "modified = ?14, state = 0");
    // The schema's own statement, shared with Find's need for up-to-date search rows.
    indexNew = Statement(connection, IndexNewRecords());
    ofMaterial = Statement(connection, Select("WHERE material = ?1 AND state = 0 ORDER BY id"));
    ofMd5 = Statement(connection, Select("WHERE md5 = ?1 AND state = 0 ORDER BY id"));
    mark = Statement(connection, "UPDATE pictures SET state = ?2 WHERE path = ?1");
    restamp = Statement(connection, "UPDATE pictures SET modified = ?2 WHERE path = ?1");
    forget = Statement(connection, "DELETE FROM pictures WHERE path = ?1");
    all = Statement(connection, Select("ORDER BY path"));
    byCategory = Statement(connection,
                           "SELECT category, count(*), sum(bytes) FROM pictures GROUP BY category "
                           "ORDER BY count(*) DESC, category");
    byKeyword = Statement(connection,
                          "SELECT keyword, count(*), sum(bytes) FROM pictures GROUP BY keyword "
                          "ORDER BY count(*) DESC, keyword");
    // Every statement must prepare; one failure makes the whole set unusable.
    return add.ok() && indexNew.ok() && ofMaterial.ok() && ofMd5.ok() && mark.ok() &&
           restamp.ok() && forget.ok() && all.ok() && byCategory.ok() && byKeyword.ok();
  }

  // The error text of a failed step, reset to let go of its locks.
  std::string Failure(int code) {
    // Fail records the code so that error() has its message; a busy code is reported as the
    // timeout, which is in milliseconds, so 5000 reads as "5 s".
    connection.Fail(code);
    if ((code & 0xFF) == SQLITE_BUSY) {
      return "the library was busy longer than " + std::to_string(kBusyTimeout.count() / 1000) +
             " s";
    }
    return "the library: " + connection.error();
  }

  // Runs a statement without rows; the error text, empty when it ran.
  std::string Run(Statement& statement) {
    const int code = statement.Step();
    return code == SQLITE_DONE ? std::string() : Failure(code);
  }

  // Puts the records not yet in the search into it, whoever added them; the error text, empty
  // when it is up to date.
  std::string IndexNew() {
    // The counter is cleared only on success, so after a failure each later Add retries the
    // indexing.
    Use use(indexNew);
    std::string error = Run(indexNew);
    if (error.empty()) unindexed = 0;
    return error;
  }

  // Steps to the end and keeps the rows read before a failure beside its error; the caller resets
  // the statement, through Use or by dropping it.
  Answer<std::vector<Record>> Rows(Statement& statement) {
    Answer<std::vector<Record>> answer;
    int code;
    while ((code = statement.Step()) == SQLITE_ROW) answer.value.push_back(RecordAt(statement));
    if (code != SQLITE_DONE) answer.error = Failure(code);
    return answer;
  }

  // Each tally is the group's text, its record count and its summed bytes.
  Answer<std::vector<Tally>> Tallies(Statement& statement) {
    Use use(statement);
    Answer<std::vector<Tally>> answer;
    int code;
    while ((code = statement.Step()) == SQLITE_ROW) {
      answer.value.push_back({statement.Text(0), statement.Number(1), statement.Number(2)});
    }
    if (code != SQLITE_DONE) answer.error = Failure(code);
    return answer;
  }

  // Brings the schema to the current version in one transaction; SQLITE_OK or the failure.
  int Migrate() {
    // IMMEDIATE takes the write lock before the version is read, so two processes cannot both run
    // the same steps.
    int code = connection.Execute("BEGIN IMMEDIATE");
    if (code != SQLITE_OK) return code;
    // Another process may have brought it up while this one waited.
    const auto version = connection.Number("PRAGMA user_version");
    if (!version) code = connection.code() != SQLITE_OK ? connection.code() : SQLITE_ERROR;
    const auto steps = SchemaSteps();
    // Steps run from the stored version up: stored 2 with schema version 4 runs steps[2] and
    // steps[3]; an unreadable version leaves `code` failed and runs none.
    for (auto step = version.value_or(0); code == SQLITE_OK && step < SchemaVersion(); ++step) {
      code = connection.Execute(std::string(steps[static_cast<std::size_t>(step)]));
    }
    if (code == SQLITE_OK) {
      code = connection.Execute("PRAGMA user_version = " + std::to_string(SchemaVersion()));
    }
    if (code == SQLITE_OK) code = connection.Execute("COMMIT");
    // The failure's message stays: the rollback goes past the connection's own record.
    if (code != SQLITE_OK) sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return code;
  }
};

namespace {

// `parts` is set only when `kind` is kOpen.
struct Attempt {
  Kind kind = Kind::kOpen;
  std::string reason;
  std::unique_ptr<Library::Parts> parts;
};

// Opens the file as it is: a library, a broken file, or one that cannot be used here.
Attempt TryOpen(const std::string& file) {
  Attempt attempt;
  auto parts = std::make_unique<Library::Parts>();
  Connection& connection = parts->connection;
  // The connection lives inside `parts` so that the statements prepared on it go with it.
  connection = Connection(file);
  const auto fail = [&](Kind kind, std::string reason) {
    attempt.kind = kind;
    attempt.reason = std::move(reason);
    return std::move(attempt);
  };
  if (!connection.ok()) return fail(Kind::kUnavailable, connection.error());
  sqlite3_extended_result_codes(connection.get(), 1);
  sqlite3_busy_timeout(connection.get(), static_cast<int>(kBusyTimeout.count()));
  // An unreadable version is broken only for the not-a-database and corrupt codes; other failures,
  // such as permissions, make the file unavailable.
  const auto version = connection.Number("PRAGMA user_version");
  if (!version) {
    return fail(IsBroken(connection.code()) ? Kind::kBroken : Kind::kUnavailable,
                connection.error());
  }
  if (*version > SchemaVersion()) {
    return fail(Kind::kBroken, "its schema version " + std::to_string(*version) +
                                   " is newer than this program's " +
                                   std::to_string(SchemaVersion()));
  }
  // Judged before anything is written, so that a file moved aside is as it was found.
  if (*version == 0 && connection.Number("SELECT count(*) FROM sqlite_schema").value_or(0) > 0) {
    return fail(Kind::kBroken, "it holds the tables of something else");
  }
  // Only a current schema prepares here; an older one prepares after its migration, once the
  // tables match the statements.
  if (*version == SchemaVersion() && !parts->Prepare()) {
    return fail(Kind::kBroken, connection.error());
  }
  if (sqlite3_db_readonly(connection.get(), "main") == 1) {
    return fail(Kind::kUnavailable, "it is read-only");
  }
  Statement journal(connection, "PRAGMA journal_mode = WAL");
  const int code = journal.ok() ? journal.Step() : connection.code();
  if (code != SQLITE_ROW || journal.Text(0) != "wal") {
    if (code != SQLITE_ROW) connection.Fail(code);
    return fail(IsBroken(code) ? Kind::kBroken : Kind::kUnavailable,
                code == SQLITE_ROW ? "it cannot keep a write-ahead log" : connection.error());
  }
  journal = Statement();
  // The result is not checked; the library works under the default as well.
  connection.Execute("PRAGMA synchronous = NORMAL");
  if (*version < SchemaVersion()) {
    const int migrated = parts->Migrate();
    if (migrated != SQLITE_OK) {
      return fail(IsBroken(migrated) ? Kind::kBroken : Kind::kUnavailable, connection.error());
    }
    if (!parts->Prepare()) return fail(Kind::kUnavailable, connection.error());
  }
  attempt.parts = std::move(parts);
  return attempt;
}

}  // namespace

// A broken file is moved aside at most once; if the fresh file also fails, the library is reported
// unavailable.
Opened Library::Open(const std::string& file) {
  Opened opened;
  if (std::string why = MakePlace(file); !why.empty()) {
    opened.unavailable = std::move(why);
    return opened;
  }
  Attempt attempt = TryOpen(file);
  if (attempt.kind == Kind::kBroken) {
    // Closes the connection before the rename, so no handle still points at the moved file.
    attempt.parts.reset();
    const std::string aside = file + ".broken-" + CompactUtcNow();
    if (std::rename(file.c_str(), aside.c_str()) != 0) {
      opened.unavailable = attempt.reason + "; " + SystemReason("cannot move aside", file, errno);
      return opened;
    }
    // The log and shared-memory files follow the main file by name so the new library does not
    // start with the old log; a failed rename here is ignored.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::rename((file + suffix).c_str(), (aside + suffix).c_str());
    }
    opened.notice = "the library " + file + " was broken (" + attempt.reason +
                    "); it was moved to " + aside + " and a new one started";
    if (std::string why = MakePlace(file); !why.empty()) {
      opened.unavailable = std::move(why);
      return opened;
    }
    attempt = TryOpen(file);
  }
  if (attempt.kind != Kind::kOpen) {
    opened.unavailable = "the library " + file + " cannot be used: " + attempt.reason;
    return opened;
  }
  opened.library.reset(new Library(std::move(attempt.parts)));
  return opened;
}

Library::Library(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Library::~Library() = default;

// The modification time is taken from the file on disk here, whatever the record carried; a path
// that cannot be stat-ed gets no record.
Answer<bool> Library::Add(Record record, Placing placing) {
  struct stat status {};
  if (stat(record.path.c_str(), &status) != 0) {
    return {false, SystemReason("no record for", record.path, errno)};
  }
  record.modified = ModificationNanoseconds(status);
  std::lock_guard lock(mutex_);
  Use use(parts_->add);
  use->Bind(1, record.md5)
      .Bind(2, record.bytes)
      .Bind(3, record.format)
      .Bind(4, std::int64_t{record.width})
      .Bind(5, std::int64_t{record.height})
      .Bind(6, record.path)
      .Bind(7, record.material)
      .Bind(8, record.title)
      .Bind(9, record.keyword)
      .Bind(10, record.category)
      .Bind(11, record.host)
      .Bind(12, record.picture)
      .Bind(
          13,
          std::chrono::duration_cast<std::chrono::seconds>(record.saved.time_since_epoch()).count())
      .Bind(14, record.modified)
      .Bind(15, std::int64_t{placing == Placing::kFoundThere});
  std::string error = parts_->Run(parts_->add);
  if (!error.empty()) return {false, std::move(error)};
  // The record is written whether or not the search takes it now.
  if (++parts_->unindexed >= kSearchGroup) parts_->IndexNew();
  return {true, {}};
}

// Records come in the order of `materials`, each material's present records by id; on a failure
// the rows found so far are returned with the error.
Answer<std::vector<Record>> Library::OfMaterials(std::span<const std::string> materials) {
  std::lock_guard lock(mutex_);
  Answer<std::vector<Record>> answer;
  // One snapshot for the whole list.
  if (const int code = parts_->connection.Execute("BEGIN"); code != SQLITE_OK) {
    answer.error = parts_->Failure(code);
    return answer;
  }
  for (const std::string& material : materials) {
    Use use(parts_->ofMaterial);
    use->Bind(1, material);
    auto found = parts_->Rows(parts_->ofMaterial);
    if (!found.ok()) {
      answer.error = std::move(found.error);
      break;
    }
    answer.value.insert(answer.value.end(), std::make_move_iterator(found.value.begin()),
                        std::make_move_iterator(found.value.end()));
  }
  // Ends the read transaction on success and failure alike.
  parts_->connection.Execute("COMMIT");
  return answer;
}

// Present records with this MD5 are tried in id order: a regular file of the same size and
// modification time is returned unread; the same size with a new time is hashed, and on a match
// restamped and returned; anything else is marked changed (file there) or missing.
Answer<std::optional<Record>> Library::IntactCopy(std::string_view md5) {
  std::lock_guard lock(mutex_);
  Answer<std::optional<Record>> answer;
  Answer<std::vector<Record>> candidates;
  {
    Use use(parts_->ofMd5);
    use->Bind(1, md5);
    candidates = parts_->Rows(parts_->ofMd5);
  }
  if (!candidates.ok()) return {std::nullopt, std::move(candidates.error)};
  for (Record& record : candidates.value) {
    struct stat status {};
    const bool there = stat(record.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const bool sameSize = there && status.st_size == record.bytes;
    if (sameSize && ModificationNanoseconds(status) == record.modified) {
      answer.value = std::move(record);
      return answer;
    }
    if (sameSize && FileMd5(record.path) == md5) {
      record.modified = ModificationNanoseconds(status);
      Use use(parts_->restamp);
      use->Bind(1, record.path).Bind(2, record.modified);
      // A failed restamp is not reported; the copy is still intact.
      parts_->Run(parts_->restamp);
      answer.value = std::move(record);
      return answer;
    }
    Use use(parts_->mark);
    use->Bind(1, record.path).Bind(2, std::int64_t{there ? 2 : 1});
    // Only the last mark failure is kept, and the search goes on to the next candidate.
    if (std::string error = parts_->Run(parts_->mark); !error.empty()) answer.error = error;
  }
  return answer;
}

namespace {

// Characters, not bytes: UTF-8 lead bytes.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  // Every byte that is not a continuation byte 10xxxxxx counts, so a three-byte Chinese character
  // plus "ab" makes 3.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// One quoted phrase with inner quotes doubled, so a"b becomes "a""b" and no query syntax in the
// text takes effect.
std::string FtsPhrase(std::string_view text) {
  std::string phrase = "\"";
  for (const char c : text) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  return phrase + "\"";
}

// Wraps the text for a substring match and escapes LIKE's wildcards and the escape itself: abc_
// becomes %abc\_%.
std::string LikePattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

}  // namespace

// Every non-empty text must match; texts of three characters or more become phrases ANDed into ?1,
// shorter ones LIKE patterns bound from ?2 up, so ?2 is the first pattern even when there is no
// phrase; missing records are left out, changed ones kept.
Answer<std::vector<Record>> Library::Find(std::span<const std::string> texts) {
  // Trigrams find texts of three characters or more; shorter ones are looked for by a scan.
  std::string match;
  std::vector<std::string> patterns;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    if (CharacterCount(text) >= 3) {
      match += (match.empty() ? "" : " AND ") + FtsPhrase(text);
    } else {
      patterns.push_back(LikePattern(text));
    }
  }
  std::string sql =
      "SELECT " + std::string(kColumns) +
      " FROM search JOIN pictures ON pictures.id = search.rowid WHERE pictures.state != 1";
  if (!match.empty()) sql += " AND search MATCH ?1";
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string n = "?" + std::to_string(i + 2);
    sql += " AND (search.title LIKE " + n + " ESCAPE '\\' OR search.keyword LIKE " + n +
           " ESCAPE '\\' OR search.name LIKE " + n + " ESCAPE '\\')";
  }
  sql += " ORDER BY pictures.path";
  std::lock_guard lock(mutex_);
  // Records of any process not yet in the search would be missed.
  if (std::string error = parts_->IndexNew(); !error.empty()) return {{}, std::move(error)};
  Statement statement(parts_->connection, sql);
  if (!statement.ok()) return {{}, "the library: " + parts_->connection.error()};
  if (!match.empty()) statement.Bind(1, match);
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    statement.Bind(static_cast<int>(i + 2), patterns[i]);
  }
  return parts_->Rows(statement);
}

// Records in every state, by path.
Answer<std::vector<Record>> Library::All() {
  std::lock_guard lock(mutex_);
  Use use(parts_->all);
  return parts_->Rows(parts_->all);
}

// A path with no record is still a success; nothing changes.
Answer<bool> Library::Mark(const std::string& path, State state) {
  std::lock_guard lock(mutex_);
  Use use(parts_->mark);
  use->Bind(1, path).Bind(2, static_cast<std::int64_t>(state));
  std::string error = parts_->Run(parts_->mark);
  return {error.empty(), std::move(error)};
}

Answer<int> Library::Forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  Use use(parts_->forget);
  use->Bind(1, path);
  std::string error = parts_->Run(parts_->forget);
  // The number of rows deleted: 0 for an unknown path or a failure.
  return {error.empty() ? sqlite3_changes(parts_->connection.get()) : 0, std::move(error)};
}

// Largest group first, ties by name, over records of every state.
Answer<std::vector<Tally>> Library::TallyByCategory() {
  std::lock_guard lock(mutex_);
  return parts_->Tallies(parts_->byCategory);
}

Answer<std::vector<Tally>> Library::TallyByKeyword() {
  std::lock_guard lock(mutex_);
  return parts_->Tallies(parts_->byKeyword);
}

// XDG_DATA_HOME counts only when absolute; without HOME the path starts at "/.local/share".
std::string DefaultLibraryFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (data && data[0] == '/') {
    folder = data;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : "") + "/.local/share";
  }
  return folder + "/tuxia/library.sqlite3";
}

// True for the first call in the process only, across threads.
bool FirstMissingRecord() {
  static std::atomic<bool> told{false};
  return !told.exchange(true);
}

// Lowercase hex of the file's MD5, read 64 KiB at a time; an empty string for any failure to open,
// read or digest, and such a string never equals a record's MD5.
std::string FileMd5(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool good = context && EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1;
  unsigned char buffer[1 << 16];
  for (ssize_t got; good && (got = read(fd, buffer, sizeof buffer)) != 0;) {
    good = got > 0 && EVP_DigestUpdate(context, buffer, static_cast<std::size_t>(got)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  good = good && EVP_DigestFinal_ex(context, digest, &length) == 1;
  EVP_MD_CTX_free(context);
  close(fd);
  if (!good) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace tuxia::library
