#pragma once
// Thin owners of SQLite's C handles: one per connection and one per prepared statement, closed
// and finalized when they go. Failures are SQLite's result codes and messages, never exceptions.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tuxia::library {

class Connection {
 public:
  Connection() = default;
  // Opens (or creates) `file` for reading and writing; check ok() and error().
  explicit Connection(const std::string& file);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] bool ok() const { return db_ != nullptr; }
  // The code of the last failure, with SQLite's message in error().
  [[nodiscard]] int code() const { return code_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] sqlite3* get() const { return db_; }

  // Runs statements without results; SQLITE_OK or the failing code, whose message error() holds.
  int Execute(const std::string& sql);
  // The first column of the first row of a query as a number; empty when it fails.
  std::optional<std::int64_t> Number(const std::string& sql);
  // Records `code` as the last failure, with the connection's message; gives it back.
  int Fail(int code);

 private:
  void Close();
  sqlite3* db_ = nullptr;
  int code_ = SQLITE_OK;
  std::string error_;
};

// A prepared statement, prepared once and reset for each use.
class Statement {
 public:
  Statement() = default;
  Statement(Connection& connection, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] bool ok() const { return statement_ != nullptr; }
  // Resets the statement and clears its parameters, for a new use.
  Statement& Reset();
  // Parameters from 1.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::int64_t number);
  // SQLITE_ROW, SQLITE_DONE or a failure code.
  int Step();
  [[nodiscard]] std::string Text(int column) const;
  [[nodiscard]] std::int64_t Number(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace tuxia::library
