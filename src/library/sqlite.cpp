/*
 * Wraps SQLite's connection and statement handles so that each is released once. A Connection
 * opens the file and keeps the code and message of its last failure. A Statement prepares SQL on
 * that connection and reports a failed prepare through the connection's Fail. A statement is then
 * reset, bound, stepped and read in turn, and Connection::Number chains these steps for a one-row
 * query. A move hands the raw handle over and leaves the source null, so the source's destructor
 * does nothing.
 */
#include "library/sqlite.h"

#include <utility>

namespace tuxia::library {

Connection::Connection(const std::string& file) {
  // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so two threads must not
  // use it at once; Library's mutex puts its uses in turn.
  code_ =
      sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code_ != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so its message is read before
    // Close frees it; with no handle, only the code's fixed text is there.
    error_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code_);
    Close();
  }
}

Connection::~Connection() { Close(); }

// The failure code and message move with the handle, and the source keeps its old code.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), code_(other.code_), error_(std::move(other.error_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The current handle is closed first, so taking the other's does not leak it.
    Close();
    db_ = std::exchange(other.db_, nullptr);
    code_ = other.code_;
    error_ = std::move(other.error_);
  }
  return *this;
}

void Connection::Close() {
  // Every statement is finalized before its connection goes, so close_v2 closes at once.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Connection::Fail(int code) {
  code_ = code;
  // With a connection, the message is SQLite's detailed text for the last call; without one, only
  // the code's generic text is there.
  error_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  return code;
}

int Connection::Execute(const std::string& sql) {
  // sqlite3_exec runs each semicolon-separated statement in turn and stops at the first that
  // fails, so a multi-statement step can be left partly run.
  const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? code : Fail(code);
}

std::optional<std::int64_t> Connection::Number(const std::string& sql) {
  // The statement is prepared for this one query and finalized when it leaves scope at each
  // return.
  Statement statement(*this, sql);
  if (!statement.ok()) return std::nullopt;
  const int code = statement.Step();
  if (code == SQLITE_ROW) return statement.Number(0);
  // SQLITE_DONE, a query with no rows, is also recorded as a failure, with the connection's
  // message.
  Fail(code);
  return std::nullopt;
}

Statement::Statement(Connection& connection, std::string_view sql) {
  // The explicit length means the SQL needs no terminating NUL, so any string_view works.
  const int code = sqlite3_prepare_v3(connection.get(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
  if (code != SQLITE_OK) {
    connection.Fail(code);
    // After a failed prepare, statement_ is null and ok() is false; finalizing null does nothing.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement& Statement::Reset() {
  // Clearing the bindings sets every parameter to NULL, so a use that skips a Bind gets NULL, not
  // the previous use's value.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view may point into a temporary
  // that is gone before Step.
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t number) {
  sqlite3_bind_int64(statement_, index, number);
  return *this;
}

int Statement::Step() { return sqlite3_step(statement_); }

std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  // The length is read after sqlite3_column_text, so it counts that UTF-8 text, embedded NULs
  // included; a NULL column gives an empty string.
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
              : std::string();
}

std::int64_t Statement::Number(int column) const {
  // A NULL column reads as 0.
  return sqlite3_column_int64(statement_, column);
}

}  // namespace tuxia::library
