#pragma once
// A desktop with one program entry in a folder of the test's own, and its index of desktop entries
// for the test to hand to what it makes (as a composition root hands on its own), so a view given
// index() names the program at program() by the entry's Name. The tests that use it link the
// program facts (apps).

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane::testing {

class InstalledDesktopEntry {
 public:
  // The executable <folder>/lib/<file>/<file>, whose entry is named `name`.
  explicit InstalledDesktopEntry(const std::string& file = "firefox-esr", const std::string& name = "Firefox ESR")
      : program_((folder_.path() / "lib" / file / file).string()) {
    std::filesystem::create_directories(folder_.path() / "share/applications");
    std::ofstream(folder_.path() / "share/applications" / (file + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << program_ << " %u\n";
    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {folder_.path() / "share"};
    // The test's own folder stands for the system's, whoever runs it.
    settings.systemUID = ::geteuid();
    index_ = std::make_shared<const DesktopEntryIndex>(settings);
  }
  InstalledDesktopEntry(const InstalledDesktopEntry&) = delete;
  InstalledDesktopEntry& operator=(const InstalledDesktopEntry&) = delete;

  const std::string& program() const { return program_; }
  const std::shared_ptr<const DesktopEntryIndex>& index() const { return index_; }

 private:
  TempFolder folder_;
  std::string program_;
  std::shared_ptr<const DesktopEntryIndex> index_;
};

}  // namespace corvane::testing
