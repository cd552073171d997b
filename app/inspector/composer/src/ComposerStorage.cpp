#include "corvane/app/composer/ComposerStorage.hpp"

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

ComposerStorage::ComposerStorage(std::filesystem::path folder, ClockPtr clock)
    : folder_(std::move(folder)), clock_(std::move(clock)), logger_("quillot.corvane", "composer") {}

Date ComposerStorage::now() const { return clock_ ? clock_->now() : Date{}; }

std::optional<std::filesystem::path> ComposerStorage::defaultFolder() {
  const auto home = paths::dataHome();
  if (!home) return std::nullopt;
  return *home / "corvane" / "composer";
}

std::string_view ComposerStorage::fileName(File file) {
  switch (file) {
    case File::environments: return "environments.json";
    case File::flows: return "flows.json";
    case File::state: return "state.json";
  }
  return "state.json";
}

std::optional<json::Value> ComposerStorage::load(File file) const {
  const std::filesystem::path where = path(file);
  const auto bytes = readFile(where);
  if (!bytes) {
    // One that exists but cannot be read goes aside too, so no save takes its place.
    if (bytes.error().kind != FileError::Kind::missing) setAside(file, bytes.error().message);
    return std::nullopt;
  }
  const auto data = json::decode([&]() -> json::Value {
    const auto parsed = json::parse(*bytes);
    if (!parsed) json::fail(parsed.error().message);
    const json::Reader envelope(*parsed);
    // A file from a newer Corvane is not read as if it were ours.
    if (envelope.integer<std::int64_t>("version") > 1) json::fail("The file was written by a newer Corvane.");
    if (!envelope.has("data")) json::fail("The file holds no data.");
    return envelope.value().at("data");
  });
  if (data) return *data;
  setAside(file, data.error().message);
  return std::nullopt;
}

void ComposerStorage::setAside(File file, const std::string& reason) const {
  logger_.error("The Composer file " + path(file).string() + " could not be read: " + reason);
  moveAsideUnreadable(path(file), pending_[static_cast<std::size_t>(file)], now(), logger_);
}

std::expected<void, std::string> ComposerStorage::save(File file, const json::Value& data) const {
  if (auto made = createDirectories(folder_); !made) return std::unexpected(made.error().message);
  if (auto aside = clearAsidePending(path(file), pending_[static_cast<std::size_t>(file)], now(), logger_); !aside) {
    return std::unexpected(aside.error().message);
  }
  const json::Value envelope = {{"data", data}, {"version", 1}};
  if (auto written = writeFileAtomically(path(file), json::writePretty(envelope, false)); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

}  // namespace corvane
