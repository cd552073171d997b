#pragma once
// Who asked the application to quit, from the token of the sending process: its pid, and whether
// it is one of the programs whose quit counts as the owner's. On this desktop the session's end
// (logging out, restarting, shutting down) comes from the service manager or the session manager,
// which ask running programs to quit.

#include <cstdint>
#include <optional>
#include <span>

#include "corvane/platform/CodeIdentity.hpp"

namespace corvane {

// The pid of a 32-byte process token (bytes 20-23, host byte order); none for any other length or
// a pid below 1.
std::optional<std::int32_t> pidFromAuditToken(std::span<const std::uint8_t> token);

// Whether the live process the token names runs a program the identity manifest marks as one of
// the system's own (the session's manager among them). False for any other length, a process that
// has ended or exec'd since the token was taken, or code that cannot be read.
bool sentBySystemProgram(std::span<const std::uint8_t> auditToken, const CodeIdentitySource& identities);

}  // namespace corvane
