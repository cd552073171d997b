#pragma once
// Where the LAN monitor keeps the devices it remembers across launches: a value of two functions,
// so a test can hand the monitor a store in memory. The standard store is "lan-devices.json" in the
// application's group folder: one compact JSON array of devices, written atomically. A file that
// exists but cannot be read (not JSON, one unreadable device, another layout) is moved aside under
// a dated name and logged before anything is written in its place, never replaced.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "corvane/app/lan/LANDevice.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

struct LANKnownStore {
  // The stored devices; never fails: a missing or unreadable file gives none.
  std::function<std::vector<LANDevice>()> load;
  // Replaces the stored devices; a failure is logged and leaves the old file.
  std::function<void(const std::vector<LANDevice>&)> save;

  // "<application group folder>/lan-devices.json", else the same name in the user's private folder.
  static std::filesystem::path standardFile();
  // The store of `file`; `clock` dates the name of a file moved aside.
  static LANKnownStore file(std::filesystem::path file, ClockPtr clock);
  // A store in memory (demo mode, tests), starting with `devices`.
  static LANKnownStore memory(std::vector<LANDevice> devices = {});
};

}  // namespace corvane
