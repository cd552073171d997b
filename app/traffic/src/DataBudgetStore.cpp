#include "corvane/app/traffic/DataBudgetStore.hpp"

#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

std::filesystem::path DataBudgetStore::defaultPath() {
  if (auto group = paths::applicationGroupDirectory()) return *group / fileName;
  if (auto own = paths::privateDirectory()) return *own / fileName;
  return {};
}

DataBudgetStore::DataBudgetStore(ClockPtr clock, std::filesystem::path path)
    : clock_(std::move(clock)), path_(std::move(path)) {}

std::filesystem::path DataBudgetStore::path() const { return path_.empty() ? defaultPath() : path_; }

DataBudgetState DataBudgetStore::load() {
  const std::filesystem::path file = path();
  if (file.empty()) return DataBudgetState::empty();
  std::expected<std::string, FileError> bytes = readFile(file);
  if (!bytes) {
    if (bytes.error().kind != FileError::Kind::missing) {
      logger_.error("The data budgets could not be read from " + file.string() + ": " + bytes.error().message);
      moveAsideUnreadable(file, asidePending_, clock_->now(), logger_);
    }
    return DataBudgetState::empty();
  }
  json::Result<DataBudgetState> state = decodeDataBudgetState(*bytes);
  if (!state) {
    logger_.error("The data budgets in " + file.string() + " could not be read: " + state.error().message);
    moveAsideUnreadable(file, asidePending_, clock_->now(), logger_);
    return DataBudgetState::empty();
  }
  return std::move(*state);
}

bool DataBudgetStore::save(const DataBudgetState& state) {
  const std::filesystem::path file = path();
  if (file.empty()) return false;
  if (asidePending_ && !clearAsidePending(file, asidePending_, clock_->now(), logger_)) return false;
  json::Result<std::string> text = json::encode([&] { return json::write(encodeDataBudgetState(state)); });
  if (!text) return false;
  if (!createDirectories(file.parent_path())) return false;
  return writeFileAtomically(file, *text).has_value();
}

}  // namespace corvane
