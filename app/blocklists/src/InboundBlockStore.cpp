#include "corvane/app/blocklists/InboundBlockStore.hpp"

#include <algorithm>
#include <utility>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

json::Result<InboundBlockList> decoded(const std::string& text) { return json::fromText<InboundBlockList>(text); }

}  // namespace

InboundBlockStore::InboundBlockStore(ClockPtr clock)
    : clock_(std::move(clock)), logger_("quillot.corvane", "inbound") {}

InboundBlockStore::InboundBlockStore(fs::path file, ClockPtr clock)
    : file_(std::move(file)), clock_(std::move(clock)), logger_("quillot.corvane", "inbound") {}

std::expected<fs::path, FileError> InboundBlockStore::resolvedFile() const {
  if (file_) return *file_;
  if (auto folder = paths::applicationGroupDirectory()) return *folder / fileName;
  // No group folder (no home): a folder only this user can use, never a fixed shared name.
  auto folder = paths::privateDirectory();
  if (!folder) return std::unexpected(folder.error());
  return *folder / fileName;
}

fs::path InboundBlockStore::file() const { return resolvedFile().value_or(fs::path()); }

std::vector<InboundBlockList::Entry> InboundBlockStore::load() const {
  auto path = resolvedFile();
  if (!path) return {};
  auto text = readFile(*path);
  if (!text) return {};
  auto list = decoded(*text);
  if (!list) return {};
  return std::move(list->entries);
}

std::expected<void, FileError> InboundBlockStore::save(std::vector<InboundBlockList::Entry> entries) const {
  auto path = resolvedFile();
  if (!path) return std::unexpected(path.error());

  auto existing = readFile(*path);
  const bool inTheWay = existing ? !decoded(*existing).has_value() : existing.error().kind != FileError::Kind::missing;
  if (inTheWay) {
    if (auto moved = moveAside(*path, clock_->now(), logger_); !moved) return std::unexpected(moved.error());
  }

  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.port != b.port) return a.port < b.port;
    return text(a.proto) < text(b.proto);
  });
  auto bytes = json::toText(InboundBlockList{std::move(entries)});
  if (!bytes) {
    return std::unexpected(
        FileError{FileError::Kind::unwritable, "The inbound blocks could not be written: " + bytes.error().message});
  }
  if (auto made = createDirectories(path->parent_path()); !made) return made;
  return writeFileAtomically(*path, *bytes, 0600);
}

}  // namespace corvane
