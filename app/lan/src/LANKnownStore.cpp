#include "corvane/app/lan/LANKnownStore.hpp"

#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

constexpr const char* fileName = "lan-devices.json";

// What the store of one file remembers between its calls.
struct FileState {
  std::filesystem::path file;
  ClockPtr clock;
  Logger logger{"quillot.corvane", "lan"};
  // The file could not be read and could not be moved aside: nothing may be written over it.
  bool asidePending = false;
};

std::vector<LANDevice> readDevices(FileState& state) {
  const std::expected<std::string, FileError> text = readFile(state.file);
  if (!text) {
    if (text.error().kind != FileError::Kind::missing) {
      moveAsideUnreadable(state.file, state.asidePending, state.clock->now(), state.logger);
    }
    return {};
  }
  const json::Result<json::Value> value = json::parse(*text);
  json::Result<std::vector<LANDevice>> devices =
      value ? json::listFrom<LANDevice>(*value) : json::Result<std::vector<LANDevice>>(std::unexpected(value.error()));
  if (!devices) {
    state.logger.error("The remembered LAN devices cannot be read: " + devices.error().message);
    moveAsideUnreadable(state.file, state.asidePending, state.clock->now(), state.logger);
    return {};
  }
  return std::move(*devices);
}

void writeDevices(FileState& state, const std::vector<LANDevice>& devices) {
  if (!clearAsidePending(state.file, state.asidePending, state.clock->now(), state.logger)) return;
  const json::Result<std::string> text =
      json::encode([&] { return json::write(json::writeRecords(devices, json::DateForm::referenceSeconds)); });
  if (!text) {
    state.logger.error("The LAN devices cannot be written: " + text.error().message);
    return;
  }
  if (auto made = createDirectories(state.file.parent_path()); !made) {
    state.logger.error("The folder of the LAN devices cannot be made: " + made.error().message);
    return;
  }
  if (auto written = writeFileAtomically(state.file, *text); !written) {
    state.logger.error("The LAN devices cannot be written: " + written.error().message);
  }
}

}  // namespace

std::filesystem::path LANKnownStore::standardFile() {
  if (auto group = paths::applicationGroupDirectory()) return *group / fileName;
  if (auto own = paths::privateDirectory()) return *own / fileName;
  return {};
}

LANKnownStore LANKnownStore::file(std::filesystem::path file, ClockPtr clock) {
  auto state = std::make_shared<FileState>();
  state->file = std::move(file);
  state->clock = std::move(clock);
  return LANKnownStore{[state] { return readDevices(*state); },
                       [state](const std::vector<LANDevice>& devices) { writeDevices(*state, devices); }};
}

LANKnownStore LANKnownStore::memory(std::vector<LANDevice> devices) {
  auto held = std::make_shared<std::vector<LANDevice>>(std::move(devices));
  return LANKnownStore{[held] { return *held; }, [held](const std::vector<LANDevice>& devices) { *held = devices; }};
}

}  // namespace corvane
