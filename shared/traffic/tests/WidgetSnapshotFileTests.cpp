// The widget's snapshot file: where both programs find it and the lock, and a reading that takes
// only a regular file of the user's own of bounded size, whatever else was put in its place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/shared/traffic/WidgetSnapshotFile.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TrafficSnapshot sample() {
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{788918400.5};
  snapshot.upBytesPerSecond = 1536;
  snapshot.downBytesPerSecond = 20480.25;
  snapshot.totalUpBytes = 7;
  snapshot.totalDownBytes = 9;
  snapshot.topApps = {{"Firefox", "deb.firefox.firefox", "/usr/lib/firefox/firefox", 10, 20}};
  return snapshot;
}

void put(const fs::path& file, const std::string& text, mode_t mode = 0600) {
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

std::string sampleText() { return *json::toText(sample()); }

// Padded with spaces after the object, so the text still decodes and only its length counts.
std::string paddedTo(std::size_t length) {
  std::string text = sampleText();
  text.resize(length, ' ');
  return text;
}

struct ReadCase {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& file)> plant;
  bool readsSample;
};

class WidgetSnapshotReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WidgetSnapshotReading, TakesOnlyTheUsersOwnBoundedRegularFile) {
  testing::TempFolder folder;
  const fs::path file = folder.path() / "traffic.json";
  GetParam().plant(folder.path(), file);
  const TrafficSnapshot read = readWidgetSnapshot(file);
  if (GetParam().readsSample) {
    EXPECT_EQ(read, sample());
  } else {
    EXPECT_EQ(read, TrafficSnapshot::empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WidgetSnapshotReading,
    ::testing::Values(
        ReadCase{"Written", [](const fs::path&, const fs::path& f) { put(f, sampleText()); }, true},
        ReadCase{"ReadableByOthers", [](const fs::path&, const fs::path& f) { put(f, sampleText(), 0644); }, true},
        ReadCase{"Missing", [](const fs::path&, const fs::path&) {}, false},
        ReadCase{"Damaged",
                 [](const fs::path&, const fs::path& f) { put(f, sampleText().substr(0, sampleText().size() - 1)); },
                 false},
        ReadCase{
            "KeyMissing",
            [](const fs::path&, const fs::path& f) {
              put(f, R"({"generatedAt":1,"upBytesPerSecond":0,"downBytesPerSecond":0,"totalUpBytes":0,"topApps":[]})");
            },
            false},
        ReadCase{"WrongType",
                 [](const fs::path&, const fs::path& f) {
                   put(f, R"({"generatedAt":"1","upBytesPerSecond":0,"downBytesPerSecond":0,"totalUpBytes":0,)"
                          R"("totalDownBytes":0,"topApps":[]})");
                 },
                 false},
        ReadCase{"Empty", [](const fs::path&, const fs::path& f) { put(f, ""); }, false},
        ReadCase{"ExactlyTheLimit", [](const fs::path&, const fs::path& f) { put(f, paddedTo(widgetFileLimit)); },
                 true},
        ReadCase{"OneByteOverTheLimit",
                 [](const fs::path&, const fs::path& f) { put(f, paddedTo(widgetFileLimit + 1)); }, false},
        ReadCase{"LinkToAGoodFile",
                 [](const fs::path& d, const fs::path& f) {
                   put(d / "elsewhere.json", sampleText());
                   fs::create_symlink(d / "elsewhere.json", f);
                 },
                 false},
        ReadCase{"WritableByOthers", [](const fs::path&, const fs::path& f) { put(f, sampleText(), 0666); }, false},
        ReadCase{"WritableByItsGroup", [](const fs::path&, const fs::path& f) { put(f, sampleText(), 0620); }, false},
        ReadCase{"Folder", [](const fs::path&, const fs::path& f) { fs::create_directory(f); }, false},
        ReadCase{"Fifo", [](const fs::path&, const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(WidgetSnapshotReadingAsRoot, AnotherUsersFileIsRefused) {
  if (auto why = testing::unlessRoot("giving a file to another user")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path file = folder.path() / "traffic.json";
  put(file, sampleText());
  ASSERT_EQ(readWidgetSnapshot(file), sample());
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  EXPECT_EQ(readWidgetSnapshot(file), TrafficSnapshot::empty()) << "a snapshot planted by another user";
}

// Clears the settings the places are read from and puts the process's own values back afterwards.
class WidgetPlaces : public ::testing::Test {
 protected:
  WidgetPlaces() {
    for (const char* name : names) {
      if (const char* value = std::getenv(name)) saved[name] = value;
      ::unsetenv(name);
    }
    ::setenv("TMPDIR", folder.path().c_str(), 1);
  }
  ~WidgetPlaces() override {
    for (const char* name : names) {
      if (auto it = saved.find(name); it != saved.end()) {
        ::setenv(name, it->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  static constexpr const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
  std::map<std::string, std::string> saved;
  testing::TempFolder folder;
};

TEST_F(WidgetPlaces, TheFileIsInTheGroupFolderAndTheLockInTheRuntimeFolder) {
  ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (folder.path() / "run").c_str(), 1);
  fs::create_directory(folder.path() / "run");
  EXPECT_EQ(widgetFileURL(), folder.path() / "data" / "corvane" / "group" / "traffic.json");
  EXPECT_FALSE(fs::exists(folder.path() / "data")) << "finding the file makes nothing";
  EXPECT_EQ(widgetLockFile(), folder.path() / "run" / "corvane" / "widget.lock");
  struct ::stat info {};
  ASSERT_EQ(::lstat((folder.path() / "run" / "corvane").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(WidgetPlaces, WithoutARuntimeFolderTheLockIsInTheGroupFolder) {
  ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  EXPECT_EQ(widgetLockFile(), folder.path() / "data" / "corvane" / "group" / "widget.lock");
  EXPECT_EQ(widgetLockFile(), widgetLockFile()) << "every process meets at the same lock";
}

TEST_F(WidgetPlaces, AnUnsafeRuntimeFolderGivesNoLock) {
  ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (folder.path() / "run").c_str(), 1);
  fs::create_directory(folder.path() / "run");
  fs::create_directory(folder.path() / "run" / "corvane");
  ASSERT_EQ(::chmod((folder.path() / "run" / "corvane").c_str(), 0777), 0);
  EXPECT_EQ(widgetLockFile(), std::nullopt);
}

}  // namespace
}  // namespace corvane
