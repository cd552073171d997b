#pragma once
// The machine's model, read from the firmware's DMI table (/sys/class/dmi/id), and the symbol that
// pictures it: a laptop, a desktop, a mini, a studio or a tower. On Apple hardware the product
// name is the model identifier ("MacBookPro18,3"), which the family table reads as it is; other
// machines fall back to the chassis type the firmware reports. An unreadable file gives empty
// text or nothing, and the symbol "desktopcomputer".

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The text of the bytes before the first NUL, invalid UTF-8 replaced by U+FFFD. The buffer must
// hold a NUL byte.
std::string stringFromNulTerminated(std::span<const char> buffer);

class MachineModel {
 public:
  static constexpr const char* dmiFolder = "/sys/class/dmi/id";

  // `folder`: where product_name and chassis_type are read (tests use a folder of their own).
  explicit MachineModel(std::filesystem::path folder = dmiFolder);

  // The model identifier: the product name as the firmware holds it, up to its line end or NUL;
  // empty when it cannot be read.
  std::string modelIdentifier() const;
  // The trimmed product name; none when missing, unreadable or blank.
  std::optional<std::string> productName() const;
  // The symbol of the family table, worked out on first use and kept.
  const std::string& symbol() const;

  // The table alone: `name` is the product name or model identifier, `chassisType` the DMI
  // chassis type number, used when the name names no family.
  static std::string symbolFor(std::string_view name, std::optional<int> chassisType);
  // Every symbol the table gives.
  static constexpr std::string_view symbols[] = {"macbook",   "laptopcomputer", "desktopcomputer",
                                                 "macstudio", "macmini",        "macpro.gen3"};

 private:
  std::optional<std::string> readFile(const char* name) const;

  std::filesystem::path folder_;
  mutable std::once_flag once_;
  mutable std::string symbol_;
};

}  // namespace corvane
