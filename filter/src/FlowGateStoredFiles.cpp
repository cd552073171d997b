// FlowGate's stored files: where they live, reading them at start (an unreadable one logged and
// moved aside), and writing each one whole. What is in force and the verdicts are FlowGate.cpp's.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The index file as the installer left it, or the empty index. Only a regular file is opened, and
// without waiting, so a FIFO or device planted in its place cannot hang or feed the filter.
BlocklistIndex loadIndexFile(const fs::path& directory, const Logger& log) {
  const fs::path path = directory / BlocklistIndexInstaller::indexFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT)
      log.error("blocklist index file " + quotedPathForLog(path) + " could not be opened, none in force");
    return {};
  }
  struct stat info {};
  std::optional<BlocklistIndex> index;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) index = BlocklistIndex::map(fd);
  ::close(fd);
  if (!index || !BlocklistIndex::isSorted(index->data(), index->count())) {
    log.error("blocklist index file " + quotedPathForLog(path) + " is not a valid index, none in force");
    return {};
  }
  return std::move(*index);
}

// The folder exists as a folder of this user's that nobody else may write to, or can be created
// by this user in such a folder; every folder above is guarded against being moved by others.
bool isUsableContainer(const fs::path& folder) {
  if (!folder.is_absolute()) return false;
  const auto uid = static_cast<std::uint32_t>(::geteuid());
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) && filetrust::isGuarded(info, uid) && filetrust::foldersAboveAreGuarded(folder, uid);
  }
  if (errno != ENOENT) return false;
  fs::path existing = folder.parent_path();
  while (::lstat(existing.c_str(), &info) != 0) {
    if (errno != ENOENT || existing == existing.root_path()) return false;
    existing = existing.parent_path();
  }
  return S_ISDIR(info.st_mode) && ::access(existing.c_str(), W_OK | X_OK) == 0 &&
         filetrust::foldersAboveAreGuarded(existing / "x", uid);
}

}  // namespace

fs::path FlowGate::containerDirectory() {
  const fs::path group = paths::groupDirectory();
  if (isUsableContainer(group)) return group;
  std::expected<fs::path, FileError> fallback = paths::privateDirectory();
  static const Logger logger("quillot.corvane.filter", "gate");
  if (!fallback) {
    logger.error("no usable folder for the filter's files: " + fallback.error().message);
    return group;
  }
  logger.notice("the folder " + quotedPathForLog(group) + " cannot hold the filter's files, using " +
                quotedPathForLog(*fallback));
  return *fallback;
}

FlowGate::StoredAtStart FlowGate::readStoredFiles() {
  StoredAtStart stored;
  if (std::optional<std::string> text = readStored(organizationFile_, "organization rules file")) {
    json::Result<json::Value> value = json::parse(*text);
    json::Result<std::vector<Rule>> rules =
        value ? json::listFrom<Rule>(*value, json::DateForm::iso8601) : std::unexpected(value.error());
    if (rules) {
      stored.organizationRules = std::move(*rules);
    } else {
      refuseStored(organizationFile_, "organization rules file", rules.error().message);
    }
  }

  if (std::optional<std::string> text = readStored(settingsFile_, "settings file")) {
    json::Result<FilterSettings> decoded = json::fromText<FilterSettings>(*text, json::DateForm::referenceSeconds);
    if (decoded) {
      stored.settings = std::move(*decoded);
    } else {
      refuseStored(settingsFile_, "settings file", decoded.error().message);
    }
  }
  stored.index = loadIndexFile(directory_, log_);
  if (stored.index.count() > 0) stored.indexDigest = BlocklistIndexInstaller::storedDigest(directory_);

  // The filter's own copy of what the application sent last, or a file of the caller's choosing,
  // which the filter reads and never moves or writes.
  const fs::path inboundFile = options_.inboundBlocksFile.value_or(directory_ / inboundBlocksFileName);
  std::error_code sizeError;
  const std::uintmax_t inboundSize = fs::file_size(inboundFile, sizeError);
  if (!sizeError && inboundSize > maximumFileSize) {
    log_.error("inbound blocks file " + quotedPathForLog(inboundFile) + " is too large, no inbound blocks in force");
  } else if (std::expected<std::string, FileError> text = readFile(inboundFile); text) {
    json::Result<InboundBlockList> list = json::fromText<InboundBlockList>(*text, json::DateForm::referenceSeconds);
    if (list) {
      stored.inboundBlocks = std::move(*list);
    } else {
      log_.error("inbound blocks file unreadable, no inbound blocks in force: " + list.error().message);
    }
  } else if (text.error().kind != FileError::Kind::missing) {
    log_.error("inbound blocks file unreadable, no inbound blocks in force: " + text.error().message);
  }
  return stored;
}

std::optional<std::string> FlowGate::readStored(StoredFile& file, std::string_view what) {
  std::error_code sizeError;
  const std::uintmax_t size = fs::file_size(file.path, sizeError);
  if (!sizeError && size > maximumFileSize) {
    refuseStored(
        file, what,
        "The file " + quotedPathForLog(file.path) + " is larger than " + std::to_string(maximumFileSize) + " bytes.");
    return std::nullopt;
  }
  std::expected<std::string, FileError> text = readFile(file.path);
  if (text) return std::move(*text);
  if (text.error().kind != FileError::Kind::missing) refuseStored(file, what, text.error().message);
  return std::nullopt;
}

void FlowGate::refuseStored(StoredFile& file, std::string_view what, const std::string& why) {
  log_.error(std::string(what) + " unreadable, starting without it: " + why);
  std::lock_guard write(file.writeLock);
  moveAsideUnreadable(file.path, file.awaitingMoveAside, options_.clock->now(), log_);
}

std::optional<std::string> FlowGate::writeStored(StoredFile& file, std::string_view text) {
  if (auto made = createDirectories(directory_); !made) return made.error().message;
  if (auto cleared = clearAsidePending(file.path, file.awaitingMoveAside, options_.clock->now(), log_); !cleared) {
    return cleared.error().message;
  }
  if (auto written = writeFileAtomically(file.path, text, 0600); !written) return written.error().message;
  return std::nullopt;
}

std::optional<std::string> FlowGate::writeSettingsFile(const FilterSettings& settings) {
  json::Result<std::string> text = json::toText(settings, json::DateForm::referenceSeconds);
  return text ? writeStored(settingsFile_, *text) : text.error().message;
}

std::optional<std::string> FlowGate::writeOrganizationRulesFile(const std::vector<Rule>& rules) {
  json::Result<std::string> text =
      json::encode([&] { return json::writePretty(json::writeRecords(rules, json::DateForm::iso8601), false); });
  return text ? writeStored(organizationFile_, *text) : text.error().message;
}

std::optional<std::string> FlowGate::writeInboundBlocksFile(const InboundBlockList& list) {
  const fs::path file = directory_ / inboundBlocksFileName;
  std::optional<std::string> failure;
  if (json::Result<std::string> text = json::toText(list, json::DateForm::referenceSeconds); !text) {
    failure = text.error().message;
  } else if (auto made = createDirectories(directory_); !made) {
    failure = made.error().message;
  } else {
    // Never written over: a file there that does not read as a list is kept aside.
    std::expected<std::string, FileError> existing = readFile(file);
    const bool unreadable =
        existing ? !json::fromText<InboundBlockList>(*existing, json::DateForm::referenceSeconds).has_value()
                 : existing.error().kind != FileError::Kind::missing;
    if (unreadable) {
      if (auto moved = moveAside(file, options_.clock->now(), log_); !moved) failure = moved.error().message;
    }
    if (!failure) {
      if (auto written = writeFileAtomically(file, *text, 0600); !written) failure = written.error().message;
    }
  }
  return failure;
}

}  // namespace corvane
