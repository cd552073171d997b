#include "corvane/app/traffic/DataBudgetStore.hpp"

#include <utility>

#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

std::filesystem::path DataBudgetStore::defaultPath() {
  if (auto group = paths::applicationGroupDirectory()) return *group / fileName;
  if (auto own = paths::privateDirectory()) return *own / fileName;
  return {};
}

namespace {

StoredFile storedFile(std::filesystem::path path) {
  return StoredFile(
      [path = std::move(path)]() -> std::expected<std::filesystem::path, FileError> {
        std::filesystem::path file = path.empty() ? DataBudgetStore::defaultPath() : path;
        if (file.empty()) {
          return std::unexpected(FileError{FileError::Kind::missing, "No folder is known for the data budgets."});
        }
        return file;
      },
      "data budgets file", Logger("quillot.corvane", "databudget"));
}

StoredForm<DataBudgetState> dataBudgetForm() {
  return {[](std::string_view text) -> std::expected<DataBudgetState, std::string> {
            json::Result<DataBudgetState> state = decodeDataBudgetState(text);
            if (!state) return std::unexpected(std::move(state.error().message));
            return std::move(*state);
          },
          [](const DataBudgetState& state) -> std::expected<std::string, std::string> {
            json::Result<std::string> text = json::encode([&] { return json::write(encodeDataBudgetState(state)); });
            if (!text) return std::unexpected(std::move(text.error().message));
            return std::move(*text);
          }};
}

}  // namespace

DataBudgetStore::DataBudgetStore(ClockPtr clock, std::filesystem::path path)
    : clock_(std::move(clock)), stored_(storedFile(std::move(path)), dataBudgetForm()) {}

std::filesystem::path DataBudgetStore::path() const { return stored_.file().path().value_or(std::filesystem::path()); }

DataBudgetState DataBudgetStore::load() { return stored_.load(clock_->now()).value_or(DataBudgetState::empty()); }

bool DataBudgetStore::save(const DataBudgetState& state) { return stored_.save(state, clock_->now()).has_value(); }

}  // namespace corvane
