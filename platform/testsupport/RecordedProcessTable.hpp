#pragma once
// A recorded /proc folder of processes (their stat files only), for tests of rules over the
// process tree without starting the processes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/linux/ProcProcessTable.hpp"

namespace corvane::testing {

class RecordedProcessTable {
 public:
  // Records (or replaces) one process, as the kernel prints its stat line.
  void add(std::int32_t pid, std::int32_t parent, std::int32_t group, std::int32_t session, std::uint32_t terminal,
           std::uint64_t startTime, const std::string& name = "program") {
    const std::filesystem::path folder = root_.path() / std::to_string(pid);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "stat") << pid << " (" << name << ") S " << parent << " " << group << " " << session << " "
                                   << terminal << " -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 " << startTime
                                   << " 0 0 18446744073709551615 0 0 0 0 0 0\n";
  }
  // Records what the process's cmdline holds: the arguments, each ended by a NUL.
  void setArguments(std::int32_t pid, const std::vector<std::string>& arguments) {
    std::ofstream out(root_.path() / std::to_string(pid) / "cmdline", std::ios::binary);
    for (const std::string& argument : arguments) out << argument << '\0';
  }
  void setWorkingDirectory(std::int32_t pid, const std::filesystem::path& folder) {
    const std::filesystem::path link = root_.path() / std::to_string(pid) / "cwd";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(folder, link);
  }
  void remove(std::int32_t pid) { std::filesystem::remove_all(root_.path() / std::to_string(pid)); }

  const std::filesystem::path& root() const { return root_.path(); }
  std::shared_ptr<const ProcProcessTable> table() const { return std::make_shared<ProcProcessTable>(root_.path()); }

 private:
  TempFolder root_;
};

}  // namespace corvane::testing
