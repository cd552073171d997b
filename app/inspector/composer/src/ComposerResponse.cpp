#include "corvane/app/inspector/composer/ComposerResponse.hpp"

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane {

std::optional<std::string> ComposerResponse::header(std::string_view name) const {
  for (const HTTPHeader& h : headers) {
    if (h.isNamed(name)) return h.value;
  }
  return std::nullopt;
}

}  // namespace corvane

namespace corvane {

json::Value json::Codec<StreamEvent>::write(const StreamEvent& event, DateForm form) {
  Value out = {{"id", event.id.text()}, {"received", json::date(event.received, form)}, {"data", event.data}};
  if (event.event) out["event"] = *event.event;
  if (event.eventID) out["eventID"] = *event.eventID;
  return out;
}

StreamEvent json::Codec<StreamEvent>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"), reader.date("received", form), reader.optionalString("event"), reader.string("data"),
          reader.optionalString("eventID")};
}

json::Value json::Codec<ComposerResponse>::write(const ComposerResponse& response, DateForm form) {
  return {{"status", response.status},
          {"reason", response.reason},
          {"headers", writeRecords(response.headers, form)},
          {"body", base64Encode(response.body)},
          {"size", response.size},
          {"finalURL", response.finalURL},
          {"timing", Codec<ComposerTiming>::write(response.timing, form)},
          {"events", writeRecords(response.events, form)},
          {"isStream", response.isStream}};
}

ComposerResponse json::Codec<ComposerResponse>::read(const Reader& reader, DateForm form) {
  ComposerResponse response;
  response.status = reader.integer<int>("status");
  response.reason = reader.string("reason");
  response.headers = reader.records<HTTPHeader>("headers", form);
  auto body = base64Decode(reader.string("body"));
  if (!body) fail("The value of \"" + reader.describe("body") + "\" is not Base64.");
  response.body = std::move(*body);
  response.size = reader.integer<std::uint64_t>("size");
  response.finalURL = reader.string("finalURL");
  response.timing = Codec<ComposerTiming>::read(reader.object("timing"), form);
  response.events = reader.records<StreamEvent>("events", form);
  response.isStream = reader.boolean("isStream");
  return response;
}

}  // namespace corvane
