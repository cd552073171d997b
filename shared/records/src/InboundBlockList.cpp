#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {

bool InboundBlockList::isBlocked(std::uint16_t port, TransportProtocol proto, Date at) const {
  if (port == 0) return false;
  for (const Entry& entry : entries) {
    if (entry.port != port || entry.proto != proto) continue;
    return !entry.until || at < *entry.until;
  }
  return false;
}

void InboundBlockList::update(bool blocked, std::uint16_t port, TransportProtocol proto, std::optional<Date> until) {
  std::erase_if(entries, [&](const Entry& entry) { return entry.port == port && entry.proto == proto; });
  if (blocked) entries.push_back(Entry{port, proto, until});
}

void InboundBlockList::removeExpired(Date at) {
  std::erase_if(entries, [&](const Entry& entry) { return entry.until && *entry.until <= at; });
}

}  // namespace corvane

namespace corvane::json {

Value Codec<InboundBlockList::Entry>::write(const InboundBlockList::Entry& entry, DateForm form) {
  Value v = Value::object();
  v["port"] = entry.port;
  v["proto"] = std::string(text(entry.proto));
  if (entry.until) v["until"] = date(*entry.until, form);
  return v;
}

InboundBlockList::Entry Codec<InboundBlockList::Entry>::read(const Reader& r, DateForm form) {
  InboundBlockList::Entry entry;
  entry.port = r.integer<std::uint16_t>("port");
  entry.proto = r.enumeration<TransportProtocol>("proto", parseTransportProtocol);
  entry.until = r.optionalDate("until", form);
  return entry;
}

Value Codec<InboundBlockList>::write(const InboundBlockList& list, DateForm form) {
  Value v = Value::object();
  v["entries"] = writeRecords(list.entries, form);
  return v;
}

InboundBlockList Codec<InboundBlockList>::read(const Reader& r, DateForm form) {
  return InboundBlockList{readRecords<InboundBlockList::Entry>(r.array("entries"), r.describe("entries"), form)};
}

}  // namespace corvane::json
