#include "corvane/shared/protocol/FilterEvent.hpp"

#include <type_traits>
#include <utility>

namespace corvane {
namespace {

json::Result<json::Value> dataOf(const FilterEvent::Record& record) {
  return std::visit(
      [](const auto& data) -> json::Result<json::Value> {
        using Data = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<Data, FilterEvent::RulesChanged>) {
          json::Result<json::Value> rules =
              json::encode([&] { return json::writeRecords(data.rules, json::DateForm::referenceSeconds); });
          return rules ? std::move(*rules) : json::Value::array();
        } else {
          return json::encode([&] { return json::to(data); });
        }
      },
      record);
}

}  // namespace

static_assert(std::variant_size_v<FilterEvent::Record> == static_cast<std::size_t>(AppEvent::dnsActivity) + 1,
              "one record per event");

json::Result<json::Value> encodeFilterEvent(const FilterEvent& event) {
  json::Result<json::Value> data = dataOf(event.record);
  if (!data) return std::unexpected(data.error());
  json::Value frame = json::Value::object();
  frame["event"] = schema(event.event()).selector;
  frame["args"] = json::Value::array({std::move(*data)});
  return frame;
}

}  // namespace corvane
