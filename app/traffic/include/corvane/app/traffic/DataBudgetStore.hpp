#pragma once
// The data budgets' state file, "data-budget.json" in the application's group folder
// ($XDG_DATA_HOME/corvane/group, else this user's private folder). Written whole and atomically;
// a file that exists but cannot be read is moved aside under a dated name and logged, and nothing
// is written in its place until it has moved.

#include <filesystem>

#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"

namespace corvane {

class DataBudgetStore {
 public:
  static constexpr const char* fileName = "data-budget.json";

  // The file's place now: the group folder, else the private folder; empty when neither is known.
  static std::filesystem::path defaultPath();

  // `path` empty: defaultPath() at each read and write.
  explicit DataBudgetStore(ClockPtr clock, std::filesystem::path path = {});

  // The stored state; the empty state when the file is missing, and when it cannot be read (the
  // file is then moved aside).
  DataBudgetState load();
  // Writes the state whole; false when it could not be (the folder, the write, or an unreadable
  // file still in the way).
  bool save(const DataBudgetState& state);

  std::filesystem::path path() const;

 private:
  ClockPtr clock_;
  StoredRecordFile<DataBudgetState> stored_;
};

}  // namespace corvane
