#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane/dnshelper/NetworkDNS.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

constexpr std::string_view managedNote =
    "# Managed by Corvane: these DNS servers stand in for the nameserver lines until they are restored.\n";

bool isAddress(const std::string& text) {
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, text.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// The line's first word is "nameserver"; the note written with the servers goes with them.
bool isServerLine(std::string_view line) {
  if (line == managedNote.substr(0, managedNote.size() - 1)) return true;
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  line.remove_prefix(start);
  return line.starts_with("nameserver") && (line.size() == 10 || line[10] == ' ' || line[10] == '\t');
}

template <typename Visit>
void eachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    visit(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

NetworkDNSError failure(std::string message) { return {NetworkDNSError::Kind::failed, std::move(message)}; }

}  // namespace

ResolvConfDNS::ResolvConfDNS(std::filesystem::path file, std::filesystem::path backup)
    : file_(std::move(file)), backup_(std::move(backup)) {}

std::vector<std::string> ResolvConfDNS::nameservers(std::string_view text) {
  std::vector<std::string> found;
  eachLine(text, [&](std::string_view line) {
    if (!isServerLine(line) || line.starts_with('#')) return;
    line.remove_prefix(line.find("nameserver") + 10);
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return;
    line.remove_prefix(start);
    found.emplace_back(line.substr(0, line.find_first_of(" \t#;\r")));
  });
  return found;
}

std::string ResolvConfDNS::rendered(std::string_view original, const std::vector<std::string>& servers) {
  std::string block(managedNote);
  for (const std::string& server : servers) block += "nameserver " + server + "\n";
  std::string text;
  bool placed = false;
  eachLine(original, [&](std::string_view line) {
    if (!isServerLine(line)) {
      text.append(line).push_back('\n');
    } else if (!placed) {
      // Where the first nameserver was, so the options around it read as before.
      text += block;
      placed = true;
    }
  });
  if (!placed) text += block;
  return text;
}

std::vector<std::string> ResolvConfDNS::currentServers(std::string_view) {
  if (!std::filesystem::exists(backup_)) return {};
  auto text = readFile(file_);
  return text ? nameservers(*text) : std::vector<std::string>{};
}

std::expected<void, NetworkDNSError> ResolvConfDNS::setServers(std::string_view,
                                                               const std::vector<std::string>& servers) {
  for (const std::string& server : servers) {
    if (!isAddress(server)) return std::unexpected(failure("The DNS server \"" + server + "\" is not an IP address."));
  }
  struct ::stat info {};
  if (::lstat(file_.c_str(), &info) != 0) {
    return std::unexpected(failure("There is no " + file_.string() + " to set the DNS servers in."));
  }
  if (S_ISLNK(info.st_mode)) {
    std::error_code ignored;
    const auto target = std::filesystem::read_symlink(file_, ignored);
    return std::unexpected(failure(file_.string() + " is a link to " + target.string() +
                                   ", kept by another program; its DNS servers were left as they are."));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(failure(file_.string() + " is not a plain file."));
  const mode_t mode = info.st_mode & 0777;

  auto kept = readFile(backup_);
  if (servers.empty()) {
    if (!kept) return {};  // never changed here: it has its own servers already
    if (auto put = writeFileAtomically(file_, *kept, mode); !put) return std::unexpected(failure(put.error().message));
    if (auto removed = removeFile(backup_); !removed) return std::unexpected(failure(removed.error().message));
    return {};
  }
  const bool fresh = !kept;
  if (fresh) {
    auto original = readFile(file_);
    if (!original) return std::unexpected(failure(original.error().message));
    if (auto saved = writeFileAtomically(backup_, *original, 0600); !saved) {
      return std::unexpected(failure(saved.error().message));
    }
    kept = std::move(original);
  }
  if (auto written = writeFileAtomically(file_, rendered(*kept, servers), mode); !written) {
    // The file is as it was: a backup left now would claim it managed.
    if (fresh) (void)removeFile(backup_);
    return std::unexpected(failure(written.error().message));
  }
  return {};
}

}  // namespace corvane
