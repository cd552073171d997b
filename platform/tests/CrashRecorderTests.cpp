#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/linux/CrashRecorder.hpp"

namespace corvane {
namespace {

TEST(CrashRecorder, NamesTheRecordByProgramUTCMomentAndPid) {
  EXPECT_EQ(crashRecordName("Corvane", 1736937000, 4242), "Corvane-2025-01-15-103000-4242.crash");
  EXPECT_EQ(crashRecordName("corvanectl", 951782400, 7), "corvanectl-2000-02-29-000000-7.crash");
  EXPECT_EQ(crashRecordName("Corvane", 0, 1), "Corvane-1970-01-01-000000-1.crash");
}

// Crashes a child in the way `crash` does and gives the records it left and how it ended.
struct Crashed {
  std::vector<std::filesystem::path> records;
  int signal = 0;
};

template <class Crash>
Crashed crashChild(const std::filesystem::path& folder, Crash crash) {
  const pid_t child = ::fork();
  if (child == 0) {
    // No core file from the test's crashes.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (!installCrashRecorder(folder, "Corvane", "318")) ::_exit(3);
    crash();
    ::_exit(4);
  }
  Crashed result;
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) result.records.push_back(entry.path());
  return result;
}

// The fault itself: the sanitizer builds' checks must let it reach the recorder as the signal.
__attribute__((no_sanitize("address", "undefined"))) void storeThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CrashRecorder, AFaultLeavesARecordAndStillEndsTheProcessByItsSignal) {
  testing::TempFolder folder;
  const std::filesystem::path records = folder.path() / "DiagnosticReports";
  const Crashed crashed = crashChild(records, storeThroughNull);
  EXPECT_EQ(crashed.signal, SIGSEGV);
  ASSERT_EQ(crashed.records.size(), 1u);
  const std::string name = crashed.records[0].filename().string();
  EXPECT_TRUE(name.starts_with("Corvane-") && name.ends_with(".crash")) << name;
  const std::string text = contents(crashed.records[0]);
  EXPECT_NE(text.find("Program: Corvane\nBuild: 318\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Signal: 11 (SIGSEGV)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Address: 0x0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Backtrace:\n"), std::string::npos) << text;
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 9) << "frames follow the heading";
  struct ::stat info {};
  ASSERT_EQ(::stat(crashed.records[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(::stat(records.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(CrashRecorder, AnAbortIsRecordedToo) {
  testing::TempFolder folder;
  const Crashed crashed = crashChild(folder.path(), [] { ::abort(); });
  EXPECT_EQ(crashed.signal, SIGABRT);
  ASSERT_EQ(crashed.records.size(), 1u);
  EXPECT_NE(contents(crashed.records[0]).find("Signal: 6 (SIGABRT)\n"), std::string::npos);
}

TEST(CrashRecorder, AFolderThatCannotBeMadeIsAnError) {
  testing::TempFolder folder;
  std::ofstream(folder.path() / "file") << "x";
  const auto installed = installCrashRecorder(folder.path() / "file" / "below", "Corvane", "1");
  ASSERT_FALSE(installed);
  EXPECT_FALSE(installed.error().empty());
}

}  // namespace
}  // namespace corvane
