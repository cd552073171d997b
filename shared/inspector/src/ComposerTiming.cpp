#include "corvane/shared/inspector/ComposerTiming.hpp"

#include <cmath>

#include "InspectorJson.hpp"

namespace corvane {

namespace {

double clamped(double seconds) { return std::isnan(seconds) || seconds < 0 ? 0 : seconds; }

std::optional<double> between(std::optional<double> from, std::optional<double> to) {
  if (!from || !to) return std::nullopt;
  return clamped(*to - *from);
}

std::optional<double> since(double origin, std::optional<double> moment) {
  if (!moment) return std::nullopt;
  return clamped(*moment - origin);
}

}  // namespace

ComposerTiming composerTiming(const std::optional<TransferMetrics>& metrics, double measuredTotal) {
  ComposerTiming timing;
  if (!metrics) {
    timing.total = measuredTotal;
    return timing;
  }
  const TransferMetrics& m = *metrics;
  const std::optional<double> sent = m.requestEnd ? m.requestEnd : m.requestStart;
  timing.total = clamped(m.taskEnd - m.taskStart);
  timing.tls = between(m.secureConnectionStart, m.secureConnectionEnd);
  timing.connect = between(m.connectStart, m.connectEnd);
  // The connect interval holds the handshake.
  if (timing.connect && timing.tls) timing.connect = clamped(*timing.connect - *timing.tls);
  timing.dns = between(m.domainLookupStart, m.domainLookupEnd);
  timing.wait = between(sent, m.responseStart);
  timing.download = between(m.responseStart, m.responseEnd);
  timing.protocolName = m.protocolName;
  timing.reusedConnection = m.reusedConnection;
  timing.starts = ComposerTiming::Starts{since(m.taskStart, m.domainLookupStart), since(m.taskStart, m.connectStart),
                                         since(m.taskStart, m.secureConnectionStart), since(m.taskStart, sent),
                                         since(m.taskStart, m.responseStart)};
  return timing;
}

}  // namespace corvane

namespace corvane::json {

namespace {

void put(Value& object, const char* key, const std::optional<double>& seconds) {
  if (seconds) object[key] = inspectorjson::duration(*seconds);
}

}  // namespace

Value Codec<ComposerTiming::Starts>::write(const ComposerTiming::Starts& s, DateForm) {
  Value v = Value::object();
  put(v, "dns", s.dns);
  put(v, "connect", s.connect);
  put(v, "tls", s.tls);
  put(v, "wait", s.wait);
  put(v, "download", s.download);
  return v;
}

ComposerTiming::Starts Codec<ComposerTiming::Starts>::read(const Reader& r, DateForm) {
  return {inspectorjson::optionalDuration(r, "dns"), inspectorjson::optionalDuration(r, "connect"),
          inspectorjson::optionalDuration(r, "tls"), inspectorjson::optionalDuration(r, "wait"),
          inspectorjson::optionalDuration(r, "download")};
}

Value Codec<ComposerTiming>::write(const ComposerTiming& t, DateForm form) {
  Value v = Value::object();
  v["total"] = inspectorjson::duration(t.total);
  put(v, "dns", t.dns);
  put(v, "connect", t.connect);
  put(v, "tls", t.tls);
  put(v, "wait", t.wait);
  put(v, "download", t.download);
  if (t.protocolName) v["protocolName"] = *t.protocolName;
  v["reusedConnection"] = t.reusedConnection;
  if (t.starts) v["starts"] = Codec<ComposerTiming::Starts>::write(*t.starts, form);
  return v;
}

ComposerTiming Codec<ComposerTiming>::read(const Reader& r, DateForm form) {
  ComposerTiming t;
  t.total = inspectorjson::duration(r, "total");
  t.dns = inspectorjson::optionalDuration(r, "dns");
  t.connect = inspectorjson::optionalDuration(r, "connect");
  t.tls = inspectorjson::optionalDuration(r, "tls");
  t.wait = inspectorjson::optionalDuration(r, "wait");
  t.download = inspectorjson::optionalDuration(r, "download");
  t.protocolName = r.optionalString("protocolName");
  t.reusedConnection = r.boolean("reusedConnection");
  if (r.has("starts")) t.starts = Codec<ComposerTiming::Starts>::read(r.object("starts"), form);
  return t;
}

}  // namespace corvane::json
