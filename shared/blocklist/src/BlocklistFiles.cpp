#include "corvane/shared/blocklist/BlocklistFiles.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "corvane/shared/blocklist/BlocklistIndex.hpp"
#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool containsLowered(std::string_view entry, std::string_view needle) {
  if (needle.size() > entry.size()) return false;
  const auto it = std::search(entry.begin(), entry.end(), needle.begin(), needle.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
  return it != entry.end();
}

}  // namespace

std::variant<BlocklistFiles::Mapped, BlocklistFiles::Missing, BlocklistFiles::Unreadable> BlocklistFiles::mapFile(
    const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Missing{};
    return Unreadable{};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Unreadable{};
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return Mapped{nullptr, {}};
  }
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (address == MAP_FAILED) return Unreadable{};
  ::madvise(address, size, MADV_SEQUENTIAL);
  std::shared_ptr<const void> owner(address, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
  return Mapped{std::move(owner), std::string_view(static_cast<const char*>(address), size)};
}

BlocklistFiles::BuildResult BlocklistFiles::build(const std::vector<std::filesystem::path>& files,
                                                  const std::vector<std::string>& custom) {
  BuildResult result;
  std::vector<std::uint64_t> hashes;
  for (const auto& file : files) {
    auto mapped = mapFile(file);
    if (std::holds_alternative<Missing>(mapped)) {
      result.files.emplace_back(Missing{});
      continue;
    }
    if (std::holds_alternative<Unreadable>(mapped)) {
      result.files.emplace_back(Unreadable{});
      continue;
    }
    const std::string_view bytes = std::get<Mapped>(mapped).bytes;
    // About one entry per 20 bytes in a typical list: one reservation instead of many regrowths.
    hashes.reserve(hashes.size() + bytes.size() / 16 + 1);
    std::size_t lines = 0;
    blocklist_text::forEachListEntry(bytes, [&](std::string_view entry) {
      hashes.push_back(BlocklistIndex::hash(entry));
      ++lines;
    });
    result.files.emplace_back(Read{lines});
  }
  for (const std::string& domain : custom) {
    if (auto name = blocklist_text::hostname(domain)) hashes.push_back(BlocklistIndex::hash(*name));
  }
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  result.count = hashes.size();
  result.data = BlocklistIndex::make(hashes);
  return result;
}

BlocklistFiles::SearchResult BlocklistFiles::search(const std::vector<Labelled>& files,
                                                    const std::vector<std::string>& custom, std::string_view host,
                                                    std::string_view text, std::size_t limit, std::stop_token stop) {
  SearchResult result;
  const std::vector<std::string> names = blocklist_text::candidates(lowered(host));
  std::vector<std::uint64_t> wanted;
  for (const std::string& name : names) wanted.push_back(BlocklistIndex::hash(name));
  const std::string needle = lowered(text);
  bool cancelled = false;

  // One list's entries; gives false when the search is cancelled.
  const auto scan = [&](std::string_view label, auto&& forEach) {
    bool matched = false;
    std::size_t seen = 0;
    forEach([&](std::string_view entry) {
      if (cancelled) return false;
      if (++seen % cancelStride == 0 && stop.stop_requested()) {
        cancelled = true;
        return false;
      }
      if (!matched) {
        const std::uint64_t h = BlocklistIndex::hash(entry);
        if (std::find(wanted.begin(), wanted.end(), h) != wanted.end() && blocklist_text::isValidUtf8(entry)) {
          const std::string name = lowered(entry);
          matched = std::find(names.begin(), names.end(), name) != names.end();
        }
      }
      if (result.matches.size() < limit && !needle.empty() && containsLowered(entry, needle) &&
          blocklist_text::isValidUtf8(entry)) {
        result.matches.push_back(Match{std::string(label), lowered(entry)});
      }
      return !(matched && result.matches.size() >= limit);
    });
    if (matched) result.blockedBy.emplace_back(label);
  };

  scan(customLabel, [&](auto&& visit) {
    for (const std::string& domain : custom) {
      std::string_view entry = domain;
      while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t' || entry.front() == '\r')) {
        entry.remove_prefix(1);
      }
      while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t' || entry.back() == '\r')) {
        entry.remove_suffix(1);
      }
      if (!entry.empty() && !visit(entry)) break;
    }
  });
  for (const Labelled& list : files) {
    if (cancelled) break;
    auto mapped = mapFile(list.file);
    if (!std::holds_alternative<Mapped>(mapped)) continue;
    const std::string_view bytes = std::get<Mapped>(mapped).bytes;
    scan(list.label, [&](auto&& visit) {
      blocklist_text::forEachListEntry(bytes, [&](std::string_view entry) -> bool { return visit(entry); });
    });
  }
  return result;
}

}  // namespace corvane
