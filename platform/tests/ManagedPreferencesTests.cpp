// The managed-preferences file: honoured only when it and its folder belong to the expected owner
// and nobody else can write them; every refusal says why.

#include "corvane/platform/linux/ManagedPreferences.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "TempFolder.hpp"

namespace corvane {
namespace {

struct ManagedPreferencesTest : ::testing::Test {
  ManagedPreferencesTest() {
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
  }
  void write(std::string_view text, ::mode_t mode = 0644) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
  }
  ManagedPreferences preferences() const { return ManagedPreferences(file, ::getuid()); }

  testing::TempFolder temp;
  std::filesystem::path folder = temp.path() / "etc";
  std::filesystem::path file = folder / "managed.json";
};

TEST_F(ManagedPreferencesTest, AMissingFileForcesNothingAndIsNoProblem) {
  const ManagedPreferences::Snapshot read = preferences().read();
  EXPECT_TRUE(read.values.empty());
  EXPECT_FALSE(read.problem);
  EXPECT_FALSE(read.value("Mode"));
}

TEST_F(ManagedPreferencesTest, AGuardedFileForcesItsKeys) {
  write(R"({"Mode": "geek", "LockSettings": true})");
  const ManagedPreferences::Snapshot read = preferences().read();
  EXPECT_FALSE(read.problem);
  EXPECT_EQ(read.value("Mode"), json::Value("geek"));
  EXPECT_EQ(read.value("LockSettings"), json::Value(true));
  EXPECT_FALSE(read.value("FilterAlwaysOn"));
}

TEST_F(ManagedPreferencesTest, AFileOthersCouldChangeIsIgnoredWithTheReason) {
  struct Case {
    const char* what;
    ::mode_t fileMode;
    ::mode_t folderMode;
    const char* reason;
  };
  const Case cases[] = {
      {"file writable by others", 0646, 0755, "others can write to it"},
      {"file writable by its group", 0664, 0755, "others can write to it"},
      {"folder writable by others", 0644, 0757, "its folder"},
      {"folder writable by its group", 0644, 0775, "its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(R"({"Mode": "geek"})", c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    const ManagedPreferences::Snapshot read = preferences().read();
    EXPECT_TRUE(read.values.empty());
    ASSERT_TRUE(read.problem);
    EXPECT_NE(read.problem->find(c.reason), std::string::npos) << *read.problem;
    ::chmod(folder.c_str(), 0755);
  }
}

TEST_F(ManagedPreferencesTest, AFileOfAnotherOwnerASymbolicLinkOrBadJsonIsIgnored) {
  write(R"({"Mode": "geek"})");
  const ManagedPreferences::Snapshot otherOwner = ManagedPreferences(file, ::getuid() + 1).read();
  EXPECT_TRUE(otherOwner.values.empty());
  EXPECT_TRUE(otherOwner.problem);

  std::filesystem::rename(file, folder / "real.json");
  std::filesystem::create_symlink(folder / "real.json", file);
  EXPECT_TRUE(preferences().read().problem) << "a link is never followed";
  std::filesystem::remove(file);

  write("[1, 2]");
  EXPECT_TRUE(preferences().read().problem);
  write("{not json");
  EXPECT_TRUE(preferences().read().problem);
}

}  // namespace
}  // namespace corvane
