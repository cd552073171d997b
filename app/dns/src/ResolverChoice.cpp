#include "corvane/app/dns/ResolverChoice.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane {

std::vector<std::string> parseServerList(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 character = 0;
    U8_NEXT(bytes, offset, length, character);
    const bool separator = character == ',' || (character >= 0 && u_isUWhiteSpace(character));
    if (separator) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<ResolverChoice>::write(const ResolverChoice& choice, DateForm) {
  return Value{{"preset", std::string(rawValue(choice.preset))}, {"custom", choice.custom}};
}

ResolverChoice Codec<ResolverChoice>::read(const Reader& reader, DateForm) {
  ResolverChoice choice;
  choice.preset = reader.enumeration<ResolverPreset>("preset", resolverPresetFromRaw);
  choice.custom =
      readList(reader.array("custom"), reader.describe("custom"), [](const Value& item, const std::string& name) {
        if (!item.is_string()) Reader::wrongType(name, "a text", item);
        return item.get<std::string>();
      });
  return choice;
}

}  // namespace corvane::json
