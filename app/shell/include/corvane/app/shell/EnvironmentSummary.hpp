#pragma once
// The words of a problem report's environment lines. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/shell/ProtectionInputs.hpp"

namespace corvane {

// "2.4 (318)"; each part "?" when missing or empty.
std::string applicationVersionText(const std::optional<std::string>& shortVersion, std::string_view build);

// The kernel release's leading numbers as major.minor.patch ("6.1.0-18-amd64" gives "6.1.0"; a
// missing part is 0); "?" when it begins with no number.
std::string systemVersionText(std::string_view release);

// The running kernel's release (uname), for systemVersionText.
std::string kernelRelease();

// "Protected", "Off"... An update lock stays "Network Lock" here, whatever the tray says.
std::string_view protectionWord(const ProtectionStatus& status);

}  // namespace corvane
