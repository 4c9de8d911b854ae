/*
 * Runs tuxia-library. RunLibrary parses the arguments into one Command, answers --help and
 * --version first, then opens the library and hands it to the command's function, whose result is
 * the exit status. Find, Verify and Stats read records. Import walks folders, builds a Record for
 * each picture file from its bytes, its modification time and an optional neighbouring .json
 * record, then marks records of vanished files missing. Forget removes records by path or by
 * absence. Messages go to standard error with the program's prefix, and results go to standard
 * output as tab-separated lines.
 */
#include "get/library_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "batch/info_reader.h"
#include "batch/picture_format.h"
#include "batch/picture_info.h"
#include "library/library.h"
#include "platform/shell/image_check.h"
#include "preview/save.h"

namespace tuxia::get {
namespace {

namespace fs = std::filesystem;
using library::Library;
using library::Record;
using library::State;

// One parsed command line: the command name, its positional arguments in order, and the three
// flags, each allowed only with the command CommandOfFlag names.
struct Command {
  std::string name;  // find, verify, import, forget or stats
  std::vector<std::string> arguments;
  bool json = false;
  bool fix = false;
  bool missing = false;
};

// Help or version wins whenever it is set; otherwise command is set only when error is empty.
struct Parsed {
  std::optional<Command> command;
  std::string error;
  bool help = false;
  bool version = false;
};

// The command each flag belongs to.
std::string_view CommandOfFlag(std::string_view flag) {
  // Each flag belongs to exactly one command; the empty result marks an unknown option in Parse.
  if (flag == "--json") return "find";
  if (flag == "--fix") return "verify";
  if (flag == "--missing") return "forget";
  return {};
}

bool IsCommand(std::string_view name) {
  return name == "find" || name == "verify" || name == "import" || name == "forget" ||
         name == "stats";
}

// The error of a command's arguments; empty when they are right.
std::string ArgumentError(const Command& command) {
  const bool none = command.arguments.empty();
  if (command.name == "find" && none) return "find needs a TEXT to look for";
  if (command.name == "import" && none) return "import needs a DIR to look through";
  // The two sides are equal both when neither PATH nor --missing is given and when both are, e.g.
  // "forget --missing a": none is false and !missing is false, so this is an error.
  if (command.name == "forget" && none == !command.missing) {
    return "forget takes either PATH... or --missing";
  }
  if ((command.name == "verify" || command.name == "stats") && !none) {
    return command.name + " takes no arguments, not \"" + command.arguments[0] + "\"";
  }
  return {};
}

Parsed Parse(std::span<const std::string_view> arguments) {
  Parsed parsed;
  Command command;
  std::vector<std::string_view> flags;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    // A lone "-" has size 1 and counts as a word. After "--" every word, even "-x", is the command
    // name or one of its arguments.
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--") {
        optionsEnded = true;
      } else if (argument == "-h" || argument == "--help") {
        parsed.help = true;
      } else if (argument == "--version") {
        parsed.version = true;
      } else if (!CommandOfFlag(argument).empty()) {
        flags.push_back(argument);
      } else {
        parsed.error = "unknown option \"" + std::string(argument) + "\"";
        return parsed;
      }
    } else if (command.name.empty()) {
      if (!IsCommand(argument)) {
        parsed.error = "unknown command \"" + std::string(argument) +
                       "\" (find, verify, import, forget or stats)";
        return parsed;
      }
      command.name = argument;
    } else {
      command.arguments.emplace_back(argument);
    }
  }
  // Help and version skip the command check, so "tuxia-library --help" alone is enough.
  if (parsed.help || parsed.version) return parsed;
  if (command.name.empty()) {
    parsed.error = "a command is needed: find, verify, import, forget or stats";
    return parsed;
  }
  // Checked once the command is known, e.g. "verify --json" fails with "--json belongs to find,
  // not to verify"; a repeated flag is harmless under |=.
  for (const std::string_view flag : flags) {
    if (CommandOfFlag(flag) != command.name) {
      parsed.error = std::string(flag) + " belongs to " + std::string(CommandOfFlag(flag)) +
                     ", not to " + command.name;
      return parsed;
    }
    command.json |= flag == "--json";
    command.fix |= flag == "--fix";
    command.missing |= flag == "--missing";
  }
  parsed.error = ArgumentError(command);
  if (parsed.error.empty()) parsed.command = std::move(command);
  return parsed;
}

// Every command-line mistake ends here, with the error and a hint on standard error and the usage
// exit status.
int Usage(const Terminal& terminal, const std::string& error) {
  std::fprintf(terminal.err, "tuxia-library: %s\n%s", error.c_str(),
               "Try 'tuxia-library --help' for more information.\n");
  return kExitUsage;
}

void Say(std::FILE* stream, const std::string& line) {
  std::fputs(("tuxia-library: " + line + "\n").c_str(), stream);
}

void Print(const Terminal& terminal, const std::string& line) {
  std::fputs((line + "\n").c_str(), terminal.out);
}

// The library, or nothing when it cannot be used; what the user needs to hear is said.
std::unique_ptr<Library> OpenLibrary(const Terminal& terminal) {
  // A notice is said even when the library opened; unavailable is said only when it did not.
  library::Opened opened = Library::Open(library::DefaultLibraryFile());
  if (!opened.notice.empty()) Say(terminal.err, opened.notice);
  if (!opened.library) Say(terminal.err, opened.unavailable);
  return std::move(opened.library);
}

// A field of a line: tabs and line ends would split it.
std::string Field(std::string text) {
  // Every byte below 0x20, tab and newline among them, becomes a space, so a record stays on one
  // line with its fields split only by the tabs added around them.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
  return text;
}

std::string_view StateName(State state) {
  return state == State::kMissing ? "missing" : state == State::kChanged ? "changed" : "present";
}

std::string JsonRecord(const Record& r) {
  using batch::JsonString;
  // One object per line, as --json promises: numbers bare, every text through JsonString, the
  // saved time as UTC text.
  return "{\"path\": " + JsonString(r.path) + ", \"title\": " + JsonString(r.title) +
         ", \"material\": " + JsonString(r.material) + ", \"keyword\": " + JsonString(r.keyword) +
         ", \"category\": " + JsonString(r.category) + ", \"host\": " + JsonString(r.host) +
         ", \"picture\": " + JsonString(r.picture) + ", \"md5\": " + JsonString(r.md5) +
         ", \"bytes\": " + std::to_string(r.bytes) + ", \"format\": " + JsonString(r.format) +
         ", \"width\": " + std::to_string(r.width) + ", \"height\": " + std::to_string(r.height) +
         ", \"saved\": " + JsonString(batch::UtcTimeText(r.saved)) +
         ", \"state\": " + JsonString(StateName(r.state)) + "}";
}

int Find(Library& library, const Command& command, const Terminal& terminal) {
  const auto found = library.Find(command.arguments);
  if (!found.ok()) {
    Say(terminal.err, found.error);
    return kExitFailures;
  }
  for (const Record& record : found.value) {
    // Without --json each line is the path, the title and the material address.
    Print(terminal, command.json ? JsonRecord(record)
                                 : Field(record.path) + "\t" + Field(record.title) + "\t" +
                                       Field(record.material));
  }
  return kExitDone;
}

// What the file of a record holds now: its bytes hashed again, never judged by time alone.
State StateNow(const Record& record) {
  struct stat status {};
  // stat follows symbolic links; a path that cannot be read or is not a regular file, such as a
  // folder, counts as missing.
  if (stat(record.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return State::kMissing;
  // The size is compared first, so a file of another length counts as changed without being read;
  // only files of the recorded size are hashed.
  if (status.st_size != record.bytes || library::FileMd5(record.path) != record.md5) {
    return State::kChanged;
  }
  return State::kPresent;
}

int Verify(Library& library, const Command& command, const Terminal& terminal) {
  const auto all = library.All();
  if (!all.ok()) {
    Say(terminal.err, all.error);
    return kExitFailures;
  }
  std::size_t wrong = 0;
  bool failed = false;
  for (const Record& record : all.value) {
    const State now = StateNow(record);
    if (now != State::kPresent) {
      ++wrong;
      Print(terminal, std::string(StateName(now)) + "\t" + Field(record.path));
    }
    // With --fix only records whose stored state differs are written. A record marked missing
    // whose file is back is set present again, though it is not listed.
    if (command.fix && now != record.state) {
      const auto marked = library.Mark(record.path, now);
      if (!marked.ok()) Say(terminal.err, marked.error);
      failed |= !marked.ok();
    }
  }
  Say(terminal.err, std::to_string(all.value.size()) + " recorded, " + std::to_string(wrong) +
                        " missing or changed" + (command.fix && wrong > 0 ? ", marked so" : ""));
  // Exit is 1 when any file is missing or changed, even after --fix marked it, or when a mark
  // failed.
  return wrong > 0 || failed ? kExitFailures : kExitDone;
}

std::optional<Bytes> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  // bad(), not fail(), is tested, because reading to the end of the file normally sets the fail
  // and eof bits only.
  if (in.bad()) return std::nullopt;
  return bytes;
}

// "http://host/path" → "host".
std::string HostOf(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  address.remove_prefix(scheme + 3);
  return std::string(address.substr(0, address.find('/')));
}

// The record of a picture file, with what tuxia-get's record beside it says; empty when the
// file holds no picture.
std::optional<Record> PictureRecord(const fs::path& path) {
  const auto bytes = FileBytes(path);
  // An unreadable file is skipped like one that holds no picture.
  if (!bytes) return std::nullopt;
  const batch::PictureFormat format = batch::FormatOf(*bytes);
  // Files whose bytes FormatOf names "bin" are not recorded.
  if (format.extension == "bin") return std::nullopt;
  Record record;
  record.md5 = Md5Hex(*bytes);
  record.bytes = static_cast<std::int64_t>(bytes->size());
  record.format = format.extension;
  record.path = path.string();
  // The time of the save, unless a record says when it was fetched: the file's.
  struct stat status {};
  if (stat(record.path.c_str(), &status) == 0) {
    // Only whole seconds of the modification time are kept.
    record.saved = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
  }
  // The neighbour is the full name plus ".json", e.g. "a.jpg.json"; when it is missing or
  // unreadable the text fields stay empty.
  const auto text = FileBytes(path.string() + ".json");
  const auto info =
      text ? batch::ReadInfoRecord({reinterpret_cast<const char*>(text->data()), text->size()})
           : std::nullopt;
  if (info) {
    record.title = info->title;
    record.keyword = info->keyword;
    record.category = info->category;
    record.material = info->material;
    record.picture = info->picture;
    record.host = HostOf(info->material);
    // A fetched time of zero counts as unset and keeps the file's time.
    if (info->fetched.time_since_epoch().count() != 0) record.saved = info->fetched;
  }
  const auto size = platform::DecodedImageSize(*bytes);
  // Width and height are 0 when the bytes cannot be decoded.
  record.width = size ? size->width : 0;
  record.height = size ? size->height : 0;
  return record;
}

// Records every picture under `folder`; symbolic links are not followed, so nothing outside it
// is taken.
int ImportFolder(Library& library, const std::string& folder, const Terminal& terminal) {
  std::error_code error;
  // Canonical resolves links and makes the root absolute, so every path recorded under it is
  // absolute. A folder that does not exist fails here.
  const fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root, error)) {
    Say(terminal.err, "cannot read the folder " + folder + ": " +
                          (error ? error.message() : std::string("not a folder")));
    return kExitFailures;
  }
  int status = kExitDone;
  std::size_t recorded = 0;
  // skip_permission_denied passes over unreadable subfolders instead of ending the walk; any other
  // error stops the walk and is said after it.
  for (fs::recursive_directory_iterator
           walk(root, fs::directory_options::skip_permission_denied, error),
       end;
       !error && walk != end; walk.increment(error)) {
    // is_regular_file follows links, so the is_symlink test keeps links to files out; links to
    // folders are not entered, since the iterator is not told to follow them.
    if (!walk->is_regular_file(error) || walk->is_symlink(error)) continue;
    const fs::path& path = walk->path();
    // .json files are the neighbouring records, never pictures.
    if (path.extension() == ".json") continue;
    const auto record = PictureRecord(path);
    if (!record) continue;
    // A failed Add is said and sets the status, but the walk goes on.
    const auto added = library.Add(*record);
    if (!added.ok()) {
      Say(terminal.err, added.error);
      status = kExitFailures;
      continue;
    }
    ++recorded;
  }
  if (error) {
    Say(terminal.err, "cannot read all of " + root.string() + ": " + error.message());
    status = kExitFailures;
  }
  Say(terminal.err, std::to_string(recorded) + " pictures recorded from " + root.string());
  return status;
}

// The records of files that are no longer there are marked missing, so that after a folder was
// moved and imported again, find gives the new paths only.
int MarkGone(Library& library, const Terminal& terminal) {
  const auto all = library.All();
  if (!all.ok()) {
    Say(terminal.err, all.error);
    return kExitFailures;
  }
  int status = kExitDone;
  std::size_t gone = 0;
  for (const Record& record : all.value) {
    struct stat file {};
    // lstat, not stat, so a dangling symbolic link still counts as there. Records already missing
    // are not written again.
    if (record.state == State::kMissing || lstat(record.path.c_str(), &file) == 0) continue;
    const auto marked = library.Mark(record.path, State::kMissing);
    if (!marked.ok()) {
      Say(terminal.err, marked.error);
      status = kExitFailures;
    }
    ++gone;
  }
  if (gone > 0)
    Say(terminal.err, std::to_string(gone) + " records of files no longer there marked missing");
  return status;
}

int Import(Library& library, const Command& command, const Terminal& terminal) {
  int status = kExitDone;
  for (const std::string& folder : command.arguments) {
    // std::max keeps the worse status, 1 over 0.
    status = std::max(status, ImportFolder(library, folder, terminal));
  }
  // MarkGone runs after every folder, even when one failed, so the records of moved files are
  // marked only after their new paths were added.
  return std::max(status, MarkGone(library, terminal));
}

int ForgetRecords(Library& library, const std::vector<std::string>& paths, const Terminal& terminal,
                  bool unrecordedIsWrong) {
  int status = kExitDone;
  for (const std::string& path : paths) {
    const auto forgotten = library.Forget(path);
    if (!forgotten.ok()) {
      Say(terminal.err, forgotten.error);
      status = kExitFailures;
    } else if (forgotten.value == 0 && unrecordedIsWrong) {
      Say(terminal.err, "no record of " + path);
      status = kExitFailures;
    } else {
      Print(terminal, "forgot\t" + Field(path));
    }
  }
  return status;
}

int Forget(Library& library, const Command& command, const Terminal& terminal) {
  if (!command.missing) {
    std::vector<std::string> paths;
    for (const std::string& path : command.arguments) {
      // Made absolute and normal to compare with recorded absolute paths, e.g. "x/../a.jpg" in /p
      // becomes "/p/a.jpg"; links are not resolved.
      paths.push_back(fs::absolute(path).lexically_normal().string());
    }
    return ForgetRecords(library, paths, terminal, true);
  }
  const auto all = library.All();
  if (!all.ok()) {
    Say(terminal.err, all.error);
    return kExitFailures;
  }
  std::vector<std::string> gone;
  for (const Record& record : all.value) {
    struct stat status {};
    // Unlike MarkGone, a record already marked missing is forgotten even when its file has come
    // back.
    if (record.state == State::kMissing || lstat(record.path.c_str(), &status) != 0) {
      gone.push_back(record.path);
    }
  }
  return ForgetRecords(library, gone, terminal, false);
}

int Stats(Library& library, const Terminal& terminal) {
  const auto categories = library.TallyByCategory();
  const auto keywords = library.TallyByKeyword();
  if (!categories.ok() || !keywords.ok()) {
    // When both tallies fail, only the category error is said.
    Say(terminal.err, categories.ok() ? keywords.error : categories.error);
    return kExitFailures;
  }
  std::int64_t count = 0;
  std::int64_t bytes = 0;
  // The totals are summed from the category tallies alone.
  for (const library::Tally& tally : categories.value) {
    count += tally.count;
    bytes += tally.bytes;
  }
  Print(terminal, "pictures\t" + std::to_string(count) + "\t" + std::to_string(bytes) + " bytes");
  for (const auto& [heading, tallies] :
       {std::pair{"category", &categories.value}, std::pair{"keyword", &keywords.value}}) {
    Print(terminal, "");
    Print(terminal, std::string("by ") + heading + ":");
    for (const library::Tally& tally : *tallies) {
      // An empty name is shown as "(none)".
      Print(terminal, (tally.name.empty() ? std::string("(none)") : Field(tally.name)) + "\t" +
                          std::to_string(tally.count) + "\t" + std::to_string(tally.bytes) +
                          " bytes");
    }
  }
  return kExitDone;
}

}  // namespace

std::string LibraryUsageText() {
  return R"(Usage: tuxia-library COMMAND [ARGUMENT...]
The library of the pictures that tuxia and tuxia-get saved, one record a picture:
$XDG_DATA_HOME/tuxia/library.sqlite3 (~/.local/share/tuxia/library.sqlite3 by default).

Commands:
  find [--json] TEXT...  the pictures whose title, keyword or file name hold every TEXT, a line
                         each: the file's path, title and material address, tab separated;
                         files known to be missing are left out
  verify [--fix]         check that every recorded file is there and holds its bytes; list those
                         missing or changed
  import DIR...          record the pictures under each DIR (no symbolic link is followed), with
                         the titles and addresses of tuxia-get's .json records beside them, and
                         mark the records of files no longer there missing
  forget PATH...         remove the records of these files
  forget --missing       remove the records of files that are gone
  stats                  counts and bytes by category and by keyword

Options:
      --json     find: JSON lines instead, one object a picture
      --fix      verify: mark the missing and changed files so in the library
      --missing  forget: the records of files that are gone
  -h, --help     show this help and end
      --version  show the version and end

Exit status: 0 done, 1 something found wrong (a missing or changed file, a record that could not
be written, a library that cannot be used), 2 a mistake on the command line.
)";
}

int RunLibrary(std::span<const std::string_view> arguments, std::string_view version,
               const Terminal& terminal) {
  const Parsed parsed = Parse(arguments);
  if (parsed.help) {
    std::fputs(LibraryUsageText().c_str(), terminal.out);
    return kExitDone;
  }
  if (parsed.version) {
    std::fprintf(terminal.out, "tuxia-library %.*s\n", static_cast<int>(version.size()),
                 version.data());
    return kExitDone;
  }
  // Usage errors end here, before the library is opened.
  if (!parsed.command) return Usage(terminal, parsed.error);
  const Command& command = *parsed.command;
  const std::unique_ptr<Library> library = OpenLibrary(terminal);
  if (!library) return kExitFailures;
  if (command.name == "find") return Find(*library, command, terminal);
  if (command.name == "verify") return Verify(*library, command, terminal);
  if (command.name == "import") return Import(*library, command, terminal);
  if (command.name == "forget") return Forget(*library, command, terminal);
  // Parse admits only the five commands, so what is left here is stats.
  return Stats(*library, terminal);
}

}  // namespace tuxia::get
