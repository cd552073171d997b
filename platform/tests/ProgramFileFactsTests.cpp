// The readers of a program file's own headers and attributes: ELF headers of real and crafted
// files, and file capabilities from the bytes the kernel stores.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/ElfFacts.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::writeBytes;

TEST(ElfFacts, HeadersOfRealAndCraftedFiles) {
  testing::TempFolder folder;
  // A 64-bit little-endian arm64 executable (ET_EXEC) with no program or section headers.
  std::string arm(64, '\0');
  arm.replace(0, 6,
              "\x7f"
              "ELF\x02\x01",
              6);
  arm[16] = 2;
  arm[18] = static_cast<char>(183);
  writeBytes(folder.path() / "arm", arm);
  // A header that claims program headers far past the file's end.
  std::string lying = arm;
  lying[16] = 3;
  lying[32] = '\x7f';
  lying[39] = '\x7f';
  lying[54] = 56;
  lying[56] = '\xff';
  writeBytes(folder.path() / "lying", lying);
  writeBytes(folder.path() / "script", "#!/usr/bin/python3 -u\nprint()\n");
  writeBytes(folder.path() / "short",
             "\x7f"
             "ELF");

  const auto factsOf = [](const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ElfFacts facts = readElfFacts(fd);
    ::close(fd);
    return facts;
  };
  const ElfFacts curl = factsOf("/usr/bin/curl");
  EXPECT_TRUE(curl.elf);
  EXPECT_TRUE(curl.pie);
  EXPECT_TRUE(curl.fullRelro);
  EXPECT_TRUE(curl.stackProtector);
  ASSERT_TRUE(curl.elfInterpreter.has_value());
  EXPECT_TRUE(curl.elfInterpreter->starts_with("/lib")) << *curl.elfInterpreter;
  EXPECT_NE(curl.elfInterpreter->find("ld-linux"), std::string::npos) << *curl.elfInterpreter;
  EXPECT_EQ(curl.soname, std::nullopt) << "a program has no library name";
  const ElfFacts loader = factsOf(*curl.elfInterpreter);
  EXPECT_EQ(loader.elfInterpreter, std::nullopt);
  ASSERT_TRUE(loader.soname.has_value());
  EXPECT_EQ(*loader.soname, fs::path(*curl.elfInterpreter).filename().string());

  const ElfFacts armFacts = factsOf(folder.path() / "arm");
  EXPECT_TRUE(armFacts.elf);
  EXPECT_EQ(armFacts.architectures, std::vector<std::string>{"arm64"});
  EXPECT_FALSE(armFacts.pie);
  EXPECT_FALSE(armFacts.fullRelro);
  EXPECT_EQ(armFacts.elfInterpreter, std::nullopt);

  const ElfFacts lyingFacts = factsOf(folder.path() / "lying");
  EXPECT_TRUE(lyingFacts.elf);
  EXPECT_FALSE(lyingFacts.pie) << "a shared object with no interpreter is no PIE program";

  // PT_INTERP segments: one naming a loader, one that runs off the file's end, one with no end of text.
  const auto withInterpreter = [&](std::uint64_t offset, std::uint64_t size, const std::string& text) {
    std::string bytes = arm;
    bytes[16] = 3;
    bytes[32] = 64;  // program headers right after the header
    bytes[54] = 56;
    bytes[56] = 1;
    std::string ph(56, '\0');
    ph[0] = 3;
    for (int i = 0; i < 8; ++i) ph[8 + i] = static_cast<char>(offset >> (8 * i));
    for (int i = 0; i < 8; ++i) ph[32 + i] = static_cast<char>(size >> (8 * i));
    return bytes + ph + text;
  };
  writeBytes(folder.path() / "interp", withInterpreter(120, 9, std::string("/lib/ld\0\0", 9)));
  writeBytes(folder.path() / "interpPastEnd", withInterpreter(120, 4000, "/lib/ld"));
  writeBytes(folder.path() / "interpUnended", withInterpreter(120, 7, "/lib/ld"));
  const ElfFacts interp = factsOf(folder.path() / "interp");
  EXPECT_EQ(interp.elfInterpreter, "/lib/ld");
  EXPECT_TRUE(interp.pie);
  EXPECT_EQ(factsOf(folder.path() / "interpPastEnd").elfInterpreter, std::nullopt);
  EXPECT_EQ(factsOf(folder.path() / "interpUnended").elfInterpreter, std::nullopt);

  const ElfFacts scriptFacts = factsOf(folder.path() / "script");
  EXPECT_FALSE(scriptFacts.elf);
  EXPECT_EQ(scriptFacts.scriptInterpreter, "/usr/bin/python3");
  EXPECT_EQ(factsOf(folder.path() / "short"), ElfFacts{});
}

TEST(ProgramFileFacts, CapabilityNamesFromTheStoredBytes) {
  // Little-endian words: the revision and flags, then permitted and inheritable per 32 capabilities.
  const auto bytes = [](std::uint32_t magic, std::vector<std::uint32_t> words) {
    std::string out;
    for (std::uint32_t word : std::vector<std::uint32_t>{magic}) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(word >> (8 * i)));
    }
    for (std::uint32_t word : words) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(word >> (8 * i)));
    }
    return out;
  };
  struct Case {
    std::string bytes;
    std::optional<std::vector<std::string>> names;
  } cases[] = {
      // Revision 2, effective: cap_net_bind_service (10) permitted, cap_bpf (39) in the second word.
      {bytes(0x02000001, {1u << 10, 0, 1u << 7, 0}), std::vector<std::string>{"cap_net_bind_service", "cap_bpf"}},
      // Revision 3 carries a root id after the words.
      {bytes(0x03000000, {1u << 13, 0, 0, 0, 1000}), std::vector<std::string>{"cap_net_raw"}},
      // Revision 1: one word only; inheritable counts too.
      {bytes(0x01000000, {0, 1u << 0}), std::vector<std::string>{"cap_chown"}},
      {bytes(0x02000000, {0, 0, 0, 0}), std::vector<std::string>{}},
      {bytes(0x02000000, {1, 0}), std::nullopt},
      {bytes(0x07000000, {1, 0, 0, 0}), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fileCapabilityNames(c.bytes), c.names) << c.bytes.size();
}

// A store's program by where the store deploys it: the app's folder and id, read into the file's
// facts too; a path only near a store's folders is none.
TEST(ProgramFileFacts, AStoresProgramIsKnownByItsAppsFolder) {
  testing::TempFolder folder;
  ProgramFileFactsSettings settings;
  settings.flatpakSystem = folder.path() / "flatpak";
  settings.flatpakUser = folder.path() / "home/.local/share/flatpak";
  settings.snapRoot = folder.path() / "snap";
  // Plain folders stand for the stores' own mounts here; storeMountHolds has its own tests.
  settings.storeFromMount = false;
  using Store = ProgramFileFacts::Store;
  const std::string root = folder.path().string();
  const struct {
    std::string path;
    std::optional<ProgramStoreFolder> store;
  } cases[] = {
      {root + "/flatpak/app/org.mozilla.firefox/x86_64/stable/3f/files/lib/firefox/firefox",
       ProgramStoreFolder{Store::flatpak, "org.mozilla.firefox", root + "/flatpak/app/org.mozilla.firefox/"}},
      {root + "/home/.local/share/flatpak/app/com.spotify.Client/current/active/files/bin/spotify",
       ProgramStoreFolder{Store::flatpak, "com.spotify.Client",
                          root + "/home/.local/share/flatpak/app/com.spotify.Client/"}},
      {root + "/snap/spotify/72/usr/bin/spotify", ProgramStoreFolder{Store::snap, "spotify", root + "/snap/spotify/"}},
      {root + "/flatpak/runtime/org.gnome.Platform/x86_64/45/active/files/bin/sh", std::nullopt},
      {root + "/flatpak/app/org.example.Lone", std::nullopt},
      {root + "/snapshots/tool", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programStoreFolder(c.path, settings), c.store) << c.path;
    fs::create_directories(fs::path(c.path).parent_path());
    writeBytes(c.path, "#!/bin/sh\n");
    const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.path;
    struct ::stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    const ProgramFileFacts facts = readProgramFileFacts(c.path, fd, info, std::nullopt, settings);
    ::close(fd);
    EXPECT_EQ(facts.store, c.store ? c.store->store : Store::none) << c.path;
    EXPECT_EQ(facts.storeAppID, c.store ? std::optional(c.store->appID) : std::nullopt) << c.path;
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// A store's program only on a mount of the reader's own table, and a Snap's on its revision's
// own mount: a user's mount at /snap/<name>/ in a namespace of their own is neither.
TEST(ProgramFileFactsTest, AStoreProgramLiesOnAMountTheStoreCouldHaveMade) {
  ProgramFileFactsSettings settings;
  settings.snapRoot = "/snap";
  const ProgramStoreFolder snap{ProgramFileFacts::Store::snap, "spotify", "/snap/spotify/"};
  const ProgramStoreFolder flatpak{ProgramFileFacts::Store::flatpak, "org.example.Notes",
                                   "/var/lib/flatpak/app/org.example.Notes/"};
  const std::string program = "/snap/spotify/72/usr/bin/spotify";
  const struct {
    const char* what;
    ProgramStoreFolder store;
    std::string path;
    std::optional<FileMount> mount;
    bool holds;
  } cases[] = {
      {"the revision's own image", snap, program, FileMount{0, 0, "/", "/snap/spotify/72", "squashfs", "/dev/loop3"},
       true},
      {"a mount of another namespace", snap, program, std::nullopt, false},
      {"the root filesystem's folder", snap, program, FileMount{0, 0, "/", "/", "ext4", "/dev/sda1"}, false},
      {"a bind of a folder at the revision", snap, program,
       FileMount{0, 0, "/home/eve/fake", "/snap/spotify/72", "ext4", "/dev/sda1"}, false},
      {"a mount over the snap's folder", snap, program, FileMount{0, 0, "/", "/snap/spotify", "tmpfs", "none"}, false},
      {"another snap's revision", snap, program, FileMount{0, 0, "/", "/snap/other/72", "squashfs", "/dev/loop4"},
       false},
      {"a flatpak on this namespace's filesystem", flatpak,
       "/var/lib/flatpak/app/org.example.Notes/x86_64/stable/1/files/bin/notes",
       FileMount{0, 0, "/", "/", "ext4", "/dev/sda1"}, true},
      {"a flatpak path on another namespace's mount", flatpak,
       "/var/lib/flatpak/app/org.example.Notes/x86_64/stable/1/files/bin/notes", std::nullopt, false},
  };
  for (const auto& c : cases) EXPECT_EQ(storeMountHolds(c.store, c.path, c.mount, settings), c.holds) << c.what;
}

// The mount of an open file is read from the reader's own table by the kernel's mount id.
TEST(ProgramFileFactsTest, AnOpenFilesMountIsFoundInTheOwnMountTable) {
  testing::TempFolder folder;
  const std::string path = (folder.path() / "file").string();
  writeBytes(path, "x");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::optional<FileMount> mount = mountOfOpenFile(fd);
  const std::string empty = (folder.path() / "empty-table").string();
  writeBytes(empty, "");
  const std::optional<FileMount> unlisted = mountOfOpenFile(fd, empty);
  ::close(fd);
  ASSERT_TRUE(mount.has_value());
  EXPECT_TRUE(path.starts_with(mount->mountPoint)) << mount->mountPoint;
  EXPECT_FALSE(mount->type.empty());
  EXPECT_FALSE(unlisted.has_value()) << "a table without the file's mount holds no mount of it";
}

}  // namespace
}  // namespace corvane
