#include "corvane/shared/dns/DNSActivity.hpp"

#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

std::vector<DNSActivity> DNSActivity::fromResponse(const DNSResponse& response, const DNSFlow& flow, Date now) {
  std::vector<std::string> answers;
  for (const DNSRecord& record : response.answers) {
    if (record.data.kind == DNSRecordData::Kind::address) answers.push_back(record.data.text);
  }
  for (const DNSRecord& record : response.answers) {
    if (record.data.kind == DNSRecordData::Kind::cname) answers.push_back(record.data.text);
  }
  std::optional<double> latency;
  // Written so that a NaN date gives no latency rather than a record that cannot be encoded.
  if (const double elapsed = now - flow.started; elapsed >= 0 && elapsed <= longestLatency) latency = elapsed;

  std::vector<DNSActivity> activities;
  activities.reserve(response.questions.size());
  for (const DNSQuestion& question : response.questions) {
    activities.push_back(DNSActivity{Uuid::random(), now, flow.app, flow.pid, flow.resolver, flow.transport,
                                     normalizedDNSName(question.name), question.type, response.responseCode, answers,
                                     latency});
  }
  return activities;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<DNSActivity>::write(const DNSActivity& a, DateForm form) {
  Value v = Value::object();
  v["id"] = a.id.text();
  v["date"] = date(a.date, form);
  v["app"] = to(a.app, form);
  v["pid"] = a.pid;
  v["resolver"] = a.resolver;
  v["transport"] = text(a.transport);
  v["name"] = a.name;
  v["type"] = a.type;
  v["responseCode"] = a.responseCode;
  v["answers"] = a.answers;
  if (a.latency) v["latency"] = number(*a.latency);
  return v;
}

DNSActivity Codec<DNSActivity>::read(const Reader& r, DateForm form) {
  DNSActivity a;
  a.id = r.uuid("id");
  a.date = r.date("date", form);
  a.app = Codec<AppIdentity>::read(r.object("app"), form);
  a.pid = r.integer<std::int32_t>("pid");
  a.resolver = r.string("resolver");
  a.transport = r.enumeration<TransportProtocol>("transport", parseTransportProtocol);
  a.name = r.string("name");
  a.type = r.integer<std::uint16_t>("type");
  a.responseCode = r.integer<std::uint8_t>("responseCode");
  a.answers = readList(r.array("answers"), r.describe("answers"), [](const Value& item, const std::string& name) {
    if (!item.is_string()) Reader::wrongType(name, "a string", item);
    return item.get<std::string>();
  });
  a.latency = r.optionalNumber("latency");
  return a;
}

}  // namespace corvane::json
