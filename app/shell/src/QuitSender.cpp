#include "corvane/app/shell/QuitSender.hpp"

#include <cstring>

namespace corvane {

std::optional<std::int32_t> pidFromAuditToken(std::span<const std::uint8_t> token) {
  if (token.size() != AuditToken::size) return std::nullopt;
  std::int32_t pid = 0;
  std::memcpy(&pid, token.data() + 5 * sizeof(std::uint32_t), sizeof pid);
  if (pid < 1) return std::nullopt;
  return pid;
}

bool sentBySystemProgram(std::span<const std::uint8_t> auditToken, const CodeIdentitySource& identities) {
  const std::optional<AuditToken> token = AuditToken::fromBytes(auditToken);
  if (auditToken.size() != AuditToken::size || !token || token->pid < 1) return false;
  // The token must still name the live process: a sender that ended (its pid perhaps reused) or
  // ran another program since is nobody.
  if (identities.auditToken(token->pid) != token) return false;
  const std::optional<CodeIdentity> code = identities.identityOfProcess(*token);
  return code && code->system;
}

}  // namespace corvane
