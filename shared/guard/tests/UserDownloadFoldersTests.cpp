// The users' download folders among the guard's risky places: the XDG settings file read as the
// XDG lookup reads it, by table, and the folders taken from a home on disk, where only a real
// folder of the user's own counts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/shared/guard/LaunchDecision.hpp"
#include "corvane/shared/guard/UserDownloadFolders.hpp"

namespace corvane {
namespace {

TEST(UserDirsDownloadFolder, ReadsTheLastDownloadLineInTheTwoFormsTheFileAllows) {
  const std::string home = "/home/ann";
  struct Case {
    const char* text;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", "/home/ann/Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"/srv/ann/incoming\"", "/srv/ann/incoming"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/dl/\"  # kept", "/home/ann/dl"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
       "/home/ann/b"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/my \\\"dl\\\" \\\\ box\"", "/home/ann/my \"dl\" \\ box"},
      // A line the lookup does not take leaves the one before it.
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"relative\"", "/home/ann/a"},
      {"# XDG_DOWNLOAD_DIR=\"/srv/x\"", std::nullopt},
      {"XDG_DOWNLOADS_DIR=\"$HOME/dl\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/dl", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"${HOME}/dl\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEdir/dl\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/dl", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$(rm -rf ~)\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/../bob\"", std::nullopt},
      // The home itself is a folder switched off, never a risky place.
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/home/ann/\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(userDirsDownloadFolder(c.text, home), c.folder) << c.text;
}

class UserDownloadFoldersOnDisk : public ::testing::Test {
 protected:
  UserDownloadFoldersOnDisk() { std::filesystem::create_directories(home / ".config"); }
  void settings(const std::string& text) { std::ofstream(home / ".config" / "user-dirs.dirs") << text; }
  std::string downloads() const { return (home / "Downloads").string(); }
  std::string real(const std::filesystem::path& path) const { return std::filesystem::canonical(path).string(); }

  testing::TempFolder folder;
  std::filesystem::path home = folder.path() / "ann";
  uid_t me = ::getuid();
};

TEST_F(UserDownloadFoldersOnDisk, TheNamedFolderJoinsDownloadsAndMakesItsProgramsRisky) {
  std::filesystem::create_directories(home / "Téléchargements");
  settings("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  const std::vector<std::string> folders = userDownloadFolders(home, me);
  EXPECT_EQ(folders, (std::vector<std::string>{downloads(), real(home / "Téléchargements")}));
  // Only the user's folders: the test's home lies in a temporary folder, risky as a whole.
  RiskyPlaces places;
  places.folders = folders;
  EXPECT_TRUE(places.contains(real(home / "Téléchargements") + "/invoice-viewer"));
  EXPECT_FALSE(places.contains(real(home) + "/bin/tool"));
}

TEST_F(UserDownloadFoldersOnDisk, OnlyARealFolderOfTheUsersOwnCounts) {
  const std::vector<std::string> usual{downloads()};
  EXPECT_EQ(userDownloadFolders(home, me), usual) << "no settings file";
  settings("XDG_DOWNLOAD_DIR=\"$HOME/Missing\"\n");
  EXPECT_EQ(userDownloadFolders(home, me), usual) << "a folder that is not there";
  std::filesystem::create_directories(home / "Incoming");
  settings("XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
  EXPECT_EQ(userDownloadFolders(home, me + 1), usual) << "a folder another user owns";
  std::filesystem::create_symlink(home / "Incoming", home / "dl");
  settings("XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n");
  EXPECT_EQ(userDownloadFolders(home, me), (std::vector<std::string>{downloads(), real(home / "Incoming")}))
      << "matched by the name with no symbolic link in it";
  std::filesystem::create_symlink(home, home / "here");
  settings("XDG_DOWNLOAD_DIR=\"$HOME/here\"\n");
  EXPECT_EQ(userDownloadFolders(home, me), usual) << "the home under another name";
  std::filesystem::create_directories(home / "Downloads");
  settings("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  EXPECT_EQ(userDownloadFolders(home, me), usual) << "named once";
}

TEST_F(UserDownloadFoldersOnDisk, AFifoInPlaceOfTheSettingsDoesNotStallTheGuard) {
  ASSERT_EQ(::mkfifo((home / ".config" / "user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(userDownloadFolders(home, me), std::vector<std::string>{downloads()});
}

}  // namespace
}  // namespace corvane
