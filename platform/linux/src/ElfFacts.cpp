#include "corvane/platform/linux/ElfFacts.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvane {
namespace {

constexpr std::uint32_t ptLoad = 1, ptDynamic = 2, ptInterp = 3, ptGnuRelro = 0x6474e552;
constexpr std::uint32_t shtSymtab = 2, shtDynsym = 11;
constexpr std::int64_t dtNull = 0, dtStrtab = 5, dtSoname = 14, dtBindNow = 24, dtFlags = 30, dtFlags1 = 0x6ffffffb;
constexpr std::uint64_t dfBindNow = 0x8, df1Now = 0x1, df1Pie = 0x08000000;
// Tables larger than this are not looked into: no real program has them, a crafted one might.
constexpr std::uint64_t tableLimit = std::uint64_t{64} << 20;

bool readAt(int fd, std::uint64_t offset, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

class Fields {
 public:
  Fields(const unsigned char* bytes, std::size_t size, bool bigEndian) : bytes_(bytes), size_(size), big_(bigEndian) {}
  std::uint64_t at(std::size_t offset, std::size_t width) const {
    if (offset + width > size_) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t index = big_ ? offset + i : offset + width - 1 - i;
      value = (value << 8) | bytes_[index];
    }
    return value;
  }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
  bool big_;
};

std::string architectureOf(std::uint16_t machine, bool wide, bool bigEndian) {
  switch (machine) {
    case 3: return "i386";
    case 62: return "x86_64";
    case 183: return "arm64";
    case 40: return "arm";
    case 243: return wide ? "riscv64" : "riscv32";
    case 21: return bigEndian ? "ppc64" : "ppc64le";
    case 22: return "s390x";
    case 258: return "loongarch64";
    default: return "";
  }
}

std::optional<std::string> interpreterOfScript(int fd) {
  char line[256] = {};
  const ssize_t got = ::pread(fd, line, sizeof line - 1, 0);
  if (got < 3 || line[0] != '#' || line[1] != '!') return std::nullopt;
  std::string_view text(line + 2, static_cast<std::size_t>(got) - 2);
  text = text.substr(0, text.find('\n'));
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  text = text.substr(0, text.find_first_of(" \t"));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// A NUL-ended text inside the file (the loader's path, a library's name), no longer than the
// kernel accepts for a path.
std::optional<std::string> interpreterAt(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  constexpr std::uint64_t pathLimit = 4096;
  if (size < 2 || size > pathLimit || offset > fileSize || size > fileSize - offset) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!readAt(fd, offset, text.data(), text.size())) return std::nullopt;
  const std::size_t end = text.find('\0');
  if (end == 0 || end == std::string::npos) return std::nullopt;
  text.resize(end);
  return text;
}

}  // namespace

ElfFacts readElfFacts(int fd) {
  ElfFacts facts;
  struct ::stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return facts;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
  unsigned char header[64] = {};
  if (fileSize < 52 || !readAt(fd, 0, header, fileSize < 64 ? 52 : 64)) {
    facts.scriptInterpreter = interpreterOfScript(fd);
    return facts;
  }
  if (std::memcmp(header,
                  "\x7f"
                  "ELF",
                  4) != 0) {
    facts.scriptInterpreter = interpreterOfScript(fd);
    return facts;
  }
  const bool wide = header[4] == 2;
  const bool big = header[5] == 2;
  if ((header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2)) return facts;
  const Fields h(header, sizeof header, big);
  facts.elf = true;
  const auto type = static_cast<std::uint16_t>(h.at(16, 2));
  if (std::string arch = architectureOf(static_cast<std::uint16_t>(h.at(18, 2)), wide, big); !arch.empty()) {
    facts.architectures.push_back(std::move(arch));
  }
  const std::uint64_t phoff = wide ? h.at(32, 8) : h.at(28, 4);
  const std::uint64_t shoff = wide ? h.at(40, 8) : h.at(32, 4);
  const std::uint64_t phentsize = h.at(wide ? 54 : 42, 2), phnum = h.at(wide ? 56 : 44, 2);
  const std::uint64_t shentsize = h.at(wide ? 58 : 46, 2), shnum = h.at(wide ? 60 : 48, 2);

  const auto readTable = [&](std::uint64_t offset, std::uint64_t size, std::vector<unsigned char>& into) {
    if (size == 0 || size > tableLimit || offset > fileSize || size > fileSize - offset) return false;
    into.resize(static_cast<std::size_t>(size));
    return readAt(fd, offset, into.data(), into.size());
  };

  bool interp = false, relro = false, bindNow = false, pieFlag = false;
  std::vector<unsigned char> table;
  if (phentsize >= (wide ? 56u : 32u) && readTable(phoff, phentsize * phnum, table)) {
    const Fields ph(table.data(), table.size(), big);
    std::uint64_t dynamicOffset = 0, dynamicSize = 0;
    // The loadable segments, to find where in the file an address of the dynamic section lies.
    struct Load {
      std::uint64_t address, offset, size;
    };
    std::vector<Load> loads;
    for (std::uint64_t i = 0; i < phnum; ++i) {
      const std::size_t at = static_cast<std::size_t>(i * phentsize);
      const auto kind = static_cast<std::uint32_t>(ph.at(at, 4));
      if (kind == ptInterp) {
        interp = true;
        const std::uint64_t offset = wide ? ph.at(at + 8, 8) : ph.at(at + 4, 4);
        const std::uint64_t size = wide ? ph.at(at + 32, 8) : ph.at(at + 16, 4);
        facts.elfInterpreter = interpreterAt(fd, offset, size, fileSize);
      }
      if (kind == ptGnuRelro) relro = true;
      if (kind == ptLoad) {
        loads.push_back({wide ? ph.at(at + 16, 8) : ph.at(at + 8, 4), wide ? ph.at(at + 8, 8) : ph.at(at + 4, 4),
                         wide ? ph.at(at + 32, 8) : ph.at(at + 16, 4)});
      }
      if (kind == ptDynamic) {
        dynamicOffset = wide ? ph.at(at + 8, 8) : ph.at(at + 4, 4);
        dynamicSize = wide ? ph.at(at + 32, 8) : ph.at(at + 16, 4);
      }
    }
    std::vector<unsigned char> dynamic;
    std::optional<std::uint64_t> strtab, soname;
    if (readTable(dynamicOffset, dynamicSize, dynamic)) {
      const Fields d(dynamic.data(), dynamic.size(), big);
      const std::size_t entry = wide ? 16 : 8, half = wide ? 8 : 4;
      for (std::size_t at = 0; at + entry <= dynamic.size(); at += entry) {
        const auto tag = static_cast<std::int64_t>(d.at(at, half));
        const std::uint64_t value = d.at(at + half, half);
        if (tag == dtNull) break;
        if (tag == dtStrtab) strtab = value;
        if (tag == dtSoname) soname = value;
        if (tag == dtBindNow) bindNow = true;
        if (tag == dtFlags && (value & dfBindNow)) bindNow = true;
        if (tag == dtFlags1) {
          if (value & df1Now) bindNow = true;
          if (value & df1Pie) pieFlag = true;
        }
      }
    }
    if (strtab && soname) {
      for (const Load& load : loads) {
        if (*strtab < load.address || *strtab - load.address >= load.size) continue;
        const std::uint64_t offset = load.offset + (*strtab - load.address);
        if (*soname > fileSize || offset > fileSize - *soname) break;
        facts.soname =
            interpreterAt(fd, offset + *soname, std::min<std::uint64_t>(256, fileSize - offset - *soname), fileSize);
        break;
      }
    }
  }
  facts.pie = type == 3 && (interp || pieFlag);
  facts.fullRelro = relro && bindNow;

  // The canary's failure routine is named in the symbol tables' string tables.
  if (shentsize >= (wide ? 64u : 40u) && readTable(shoff, shentsize * shnum, table)) {
    const Fields sh(table.data(), table.size(), big);
    std::vector<unsigned char> names;
    for (std::uint64_t i = 0; i < shnum && !facts.stackProtector; ++i) {
      const std::size_t at = static_cast<std::size_t>(i * shentsize);
      const auto kind = static_cast<std::uint32_t>(sh.at(at + 4, 4));
      if (kind != shtDynsym && kind != shtSymtab) continue;
      const std::uint64_t link = sh.at(at + (wide ? 40 : 24), 4);
      if (link >= shnum) continue;
      const std::size_t linked = static_cast<std::size_t>(link * shentsize);
      const std::uint64_t offset = wide ? sh.at(linked + 24, 8) : sh.at(linked + 16, 4);
      const std::uint64_t size = wide ? sh.at(linked + 32, 8) : sh.at(linked + 20, 4);
      if (!readTable(offset, size, names)) continue;
      const std::string_view text(reinterpret_cast<const char*>(names.data()), names.size());
      facts.stackProtector = text.find("__stack_chk_fail") != std::string_view::npos ||
                             text.find("__stack_chk_guard") != std::string_view::npos;
    }
  }
  return facts;
}

}  // namespace corvane
