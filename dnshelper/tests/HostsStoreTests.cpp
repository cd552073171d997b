#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "TempFolder.hpp"
#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

const std::string original = "127.0.0.1\tlocalhost\n::1 localhost ip6-localhost\r\n# mine\n10.0.0.5 nas\n";
const HostsEntry blocked{"0.0.0.0", {"ads.example"}, std::nullopt, true};
const Date start = Date::fromUnix(1766923200.0);

class HostsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { write(original); }
  void write(const std::string& text) { std::ofstream(hosts, std::ios::binary) << text; }
  std::string contents() const { return readFile(hosts).value_or("<unreadable>"); }
  std::set<std::string> folderNames() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(store.backupFolder(), error))
      names.insert(entry.path().filename().string());
    return names;
  }
  HostsStore::Result change(std::vector<HostsEntry> managed, Date when = start) {
    return store.apply(HostsChangeRequest{HostsStore::digest(contents()), std::move(managed), {}}, when);
  }

  testing::TempFolder folder;
  std::filesystem::path hosts = folder / "hosts";
  HostsStore store{hosts, folder / "system" / "hosts-backups"};
};

TEST_F(HostsStoreTest, AWriteAndItsUndoLeaveTheFileByteIdentical) {
  auto written = change({blocked});
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(*written, HostsStore::digest(contents()));
  EXPECT_NE(contents().find("# >>> Corvane managed block"), std::string::npos);
  ASSERT_EQ(store.listBackups().size(), 1u);
  EXPECT_EQ(store.listBackups()[0].lineCount, 4);
  struct ::stat info {};
  ASSERT_EQ(::stat(store.backupFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((store.backupFolder() / store.listBackups()[0].name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // The CR LF line keeps its CR only until the model rewrites it: the undo is by restore.
  auto restored = store.restore(store.listBackups()[0].name, HostsStore::digest(contents()), start + 1);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(contents(), original);
  EXPECT_EQ(*restored, HostsStore::digest(original));
}

TEST_F(HostsStoreTest, RemovingTheBlockGivesBackTheTextBeforeIt) {
  write("127.0.0.1\tlocalhost\n10.0.0.5 nas\n");
  const std::string before = contents();
  ASSERT_TRUE(change({blocked}).has_value());
  ASSERT_TRUE(change({}, start + 1).has_value());
  EXPECT_EQ(contents(), before);
}

TEST_F(HostsStoreTest, AStaleDigestChangesNothing) {
  std::string upper = HostsStore::digest(contents());
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& stale : {upper, HostsStore::digest("other")}) {
    auto refused = store.apply(HostsChangeRequest{stale, {blocked}, {}}, start);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The hosts file changed since it was read. Reload and try again.");
  }
  EXPECT_EQ(contents(), original);
  EXPECT_FALSE(std::filesystem::exists(store.backupFolder()));
}

TEST_F(HostsStoreTest, ElevenWritesKeepTheNewestTenAndLeaveForeignFiles) {
  std::filesystem::create_directories(store.backupFolder());
  for (const char* foreign : {"notes.txt", "hosts-2025.bak"}) std::ofstream(store.backupFolder() / foreign) << "x";
  // All in the same millisecond: each backup still gets a name of its own.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(change({blocked}).has_value()) << i;
  const std::vector<HostsBackupInfo> backups = store.listBackups();
  ASSERT_EQ(backups.size(), 10u);
  EXPECT_EQ(backups.back().name, HostsBackupInfo::backupName(start + 0.001));
  EXPECT_EQ(backups.front().name, HostsBackupInfo::backupName(start + 0.010));
  EXPECT_TRUE(folderNames().contains("notes.txt"));
  EXPECT_TRUE(folderNames().contains("hosts-2025.bak"));
}

TEST_F(HostsStoreTest, RestoreRefusals) {
  ASSERT_TRUE(change({blocked}).has_value());
  const std::string digest = HostsStore::digest(contents());
  EXPECT_EQ(store.restore("../hosts-20251228-120000-000", digest, start).error(),
            "That is not a Corvane hosts backup.");
  EXPECT_EQ(store.restore("hosts-20250101-000000-000.bak", digest, start).error(), "That backup no longer exists.");
  for (const std::string& bad : {std::string("\xff\xfe"), std::string("a\0b", 3)}) {
    std::ofstream(store.backupFolder() / "hosts-20200101-000000-000.bak", std::ios::binary) << bad;
    EXPECT_EQ(store.restore("hosts-20200101-000000-000.bak", digest, start).error(),
              "The hosts file is not UTF-8 text.");
  }
  EXPECT_EQ(store.restore(store.listBackups()[0].name, HostsStore::digest("stale"), start).error(),
            "The hosts file changed since it was read. Reload and try again.");
  EXPECT_EQ(HostsStore::digest(contents()), digest);
}

TEST_F(HostsStoreTest, AnUnreadableHostsFileNamesTheFailure) {
  std::filesystem::remove(hosts);
  auto refused = store.apply(HostsChangeRequest{HostsStore::digest(""), {blocked}, {}}, start);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Reading the hosts file failed: No such file or directory.");
}

TEST_F(HostsStoreTest, TheFileKeepsItsOwnerAndModeThroughALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "Giving the hosts file another owner needs root (not running as root)";
  ASSERT_EQ(::chown(hosts.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(hosts.c_str(), 0600), 0);
  const std::filesystem::path link = folder / "hosts-link";
  std::filesystem::create_symlink(hosts, link);
  HostsStore linked{link, folder / "backups"};
  ASSERT_TRUE(linked.apply(HostsChangeRequest{HostsStore::digest(contents()), {blocked}, {}}, start).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct ::stat info {};
  ASSERT_EQ(::stat(hosts.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_NE(contents().find("ads.example"), std::string::npos);
  // No temporary file is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".hosts.corvane.")) << entry.path();
}

TEST_F(HostsStoreTest, BackupLineCounts) {
  std::filesystem::create_directories(store.backupFolder());
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"hosts-20200101-000000-001.bak", "a\nb\n"},
                                                        {"hosts-20200101-000000-002.bak", "a\nb"},
                                                        {"hosts-20200101-000000-003.bak", "a\r\nb\r\n"},
                                                        {"hosts-20200101-000000-004.bak", ""}}) {
    std::ofstream(store.backupFolder() / name, std::ios::binary) << text;
  }
  std::ofstream(store.backupFolder() / "hosts--------------------.bak") << "x";
  const std::vector<HostsBackupInfo> backups = store.listBackups();
  ASSERT_EQ(backups.size(), 4u);
  EXPECT_EQ(backups[0].lineCount, 1);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(backups[i].lineCount, 2) << backups[i].name;
}

}  // namespace
}  // namespace corvane
