#pragma once
// Why a connection was relayed without decryption.

#include <cstdint>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/ExclusionEntry.hpp"

namespace corvane {

struct PassThroughReason {
  enum class Case : std::uint8_t { excluded, pinned, decryptionOff, caNotReady, noServerName, unsupportedALPN, rawTLS };

  Case kind = Case::decryptionOff;
  // Which exclusion list held the host; meaningful for `excluded` only.
  ExclusionCategory category = ExclusionCategory::user;

  static PassThroughReason excluded(ExclusionCategory category) { return {Case::excluded, category}; }
  static PassThroughReason of(Case kind) { return {kind, ExclusionCategory::user}; }

  // By case, and for `excluded` by category.
  bool operator==(const PassThroughReason& other) const {
    return kind == other.kind && (kind != Case::excluded || category == other.category);
  }
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::PassThroughReason> {
  static Value write(const PassThroughReason& reason, DateForm form);
  static PassThroughReason read(const Reader& reader, DateForm form);
};
