#pragma once
// Corvane's own collection file: {"collection", "format": "corvane.collection", "version": 1},
// pretty-printed with sorted keys and "/" unescaped. The collection goes out exactly as stored,
// ids and secret references included, so a file imported again finds the same secrets; no secret
// value is ever in it, because a request holds none.

#include <optional>
#include <span>
#include <string>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"

namespace corvane {

struct CollectionExport {
  static constexpr std::string_view formatName = "corvane.collection";

  std::string format{formatName};
  int version = 1;
  ComposerCollection collection;
  bool operator==(const CollectionExport&) const = default;

  std::string encoded() const;
  // The collection of a file of this format (the format exactly, any integer version), or none:
  // the caller then tries the Postman reader.
  static std::optional<ComposerCollection> read(std::span<const std::uint8_t> bytes);
};

}  // namespace corvane
