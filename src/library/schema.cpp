#include "library/schema.h"

#include <array>

namespace tuxia::library {
namespace {

// Version 1: a record per path. `saved` is seconds since 1970 (UTC), `modified` the file's
// modification time in nanoseconds when it was recorded or last found intact, `state` 0 present,
// 1 missing, 2 changed.
constexpr std::string_view kRecords = R"(
CREATE TABLE pictures(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  md5 TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  format TEXT NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  material TEXT NOT NULL,
  title TEXT NOT NULL,
  keyword TEXT NOT NULL,
  category TEXT NOT NULL,
  host TEXT NOT NULL,
  picture TEXT NOT NULL,
  saved INTEGER NOT NULL,
  modified INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0);
CREATE INDEX pictures_md5 ON pictures(md5);
CREATE INDEX pictures_material ON pictures(material);
)";

// Version 2: the search over title, keyword and file name, by trigrams, kept in step by
// triggers and filled from the records already there.
constexpr std::string_view kSearch = R"(
CREATE VIRTUAL TABLE search USING fts5(title, keyword, name, tokenize = 'trigram');
CREATE TRIGGER pictures_added AFTER INSERT ON pictures BEGIN
  INSERT INTO search(rowid, title, keyword, name)
  VALUES (new.id, new.title, new.keyword,
          substr(new.path, length(rtrim(new.path, replace(new.path, '/', ''))) + 1));
END;
CREATE TRIGGER pictures_removed AFTER DELETE ON pictures BEGIN
  DELETE FROM search WHERE rowid = old.id;
END;
CREATE TRIGGER pictures_changed AFTER UPDATE OF path, title, keyword ON pictures BEGIN
  UPDATE search SET title = new.title, keyword = new.keyword,
    name = substr(new.path, length(rtrim(new.path, replace(new.path, '/', ''))) + 1)
  WHERE rowid = new.id;
END;
INSERT INTO search(rowid, title, keyword, name)
  SELECT id, title, keyword, substr(path, length(rtrim(path, replace(path, '/', ''))) + 1)
  FROM pictures;
)";

// Version 3: records are no longer put in the search one by one as they are added, which made a
// new index segment for every record; they go in together, by IndexNewRecords.
constexpr std::string_view kSearchInGroups = R"(
DROP TRIGGER pictures_added;
)";

constexpr std::array<std::string_view, 3> kSteps = {kRecords, kSearch, kSearchInGroups};

}  // namespace

std::span<const std::string_view> SchemaSteps() { return kSteps; }

// The records above the highest in the search. A new record's id is above every id in the table,
// and the search holds records of the table only, so these are exactly those not yet in it.
std::string_view IndexNewRecords() {
  return R"(
INSERT INTO search(rowid, title, keyword, name)
  SELECT id, title, keyword, substr(path, length(rtrim(path, replace(path, '/', ''))) + 1)
  FROM pictures
  WHERE id > coalesce((SELECT rowid FROM search ORDER BY rowid DESC LIMIT 1), 0)
  ORDER BY id
)";
}

int SchemaVersion() { return static_cast<int>(kSteps.size()); }

}  // namespace tuxia::library
