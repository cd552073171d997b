#include "corvane/app/inspector/composer/CollectionExport.hpp"

namespace corvane {

std::string CollectionExport::encoded() const {
  const json::Value file = {{"collection", json::Codec<ComposerCollection>::write(collection, json::DateForm::iso8601)},
                            {"format", format},
                            {"version", version}};
  return json::writePretty(file, false);
}

std::optional<ComposerCollection> CollectionExport::read(std::span<const std::uint8_t> bytes) {
  const auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto read = json::decode([&] {
    const json::Reader file(*parsed);
    CollectionExport out;
    out.format = file.string("format");
    out.version = file.integer<int>("version");
    out.collection = json::Codec<ComposerCollection>::read(file.object("collection"), json::DateForm::iso8601);
    return out;
  });
  if (!read || read->format != formatName) return std::nullopt;
  return std::move(read->collection);
}

}  // namespace corvane
