#pragma once
// The library's tables, as the steps that build them: step i turns a file of schema version i
// into one of version i + 1, and PRAGMA user_version says which version a file holds.
#include <span>
#include <string_view>

namespace tuxia::library {

// The SQL of each step, in order; the number of steps is the current version.
[[nodiscard]] std::span<const std::string_view> SchemaSteps();

[[nodiscard]] int SchemaVersion();

// One statement that puts every record not yet in the search into it.
[[nodiscard]] std::string_view IndexNewRecords();

}  // namespace tuxia::library
