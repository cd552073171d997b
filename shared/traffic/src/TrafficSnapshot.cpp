#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

const TrafficSnapshot& TrafficSnapshot::empty() {
  static const TrafficSnapshot snapshot{Date::distantPast(), 0, 0, 0, 0, {}};
  return snapshot;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<AppTraffic>::write(const AppTraffic& app, DateForm) {
  Value v = Value::object();
  v["bundleName"] = app.bundleName;
  if (app.signingIdentifier) v["signingIdentifier"] = *app.signingIdentifier;
  v["path"] = app.path;
  v["upBytesPerSecond"] = number(app.upBytesPerSecond);
  v["downBytesPerSecond"] = number(app.downBytesPerSecond);
  return v;
}

AppTraffic Codec<AppTraffic>::read(const Reader& r, DateForm) {
  AppTraffic app;
  app.bundleName = r.string("bundleName");
  app.signingIdentifier = r.optionalString("signingIdentifier");
  app.path = r.string("path");
  app.upBytesPerSecond = r.number("upBytesPerSecond");
  app.downBytesPerSecond = r.number("downBytesPerSecond");
  return app;
}

Value Codec<TrafficSnapshot>::write(const TrafficSnapshot& s, DateForm form) {
  Value v = Value::object();
  v["generatedAt"] = date(s.generatedAt, form);
  v["upBytesPerSecond"] = number(s.upBytesPerSecond);
  v["downBytesPerSecond"] = number(s.downBytesPerSecond);
  v["totalUpBytes"] = s.totalUpBytes;
  v["totalDownBytes"] = s.totalDownBytes;
  v["topApps"] = writeRecords(s.topApps, form);
  return v;
}

TrafficSnapshot Codec<TrafficSnapshot>::read(const Reader& r, DateForm form) {
  TrafficSnapshot s;
  s.generatedAt = r.date("generatedAt", form);
  s.upBytesPerSecond = r.number("upBytesPerSecond");
  s.downBytesPerSecond = r.number("downBytesPerSecond");
  s.totalUpBytes = r.integer<std::uint64_t>("totalUpBytes");
  s.totalDownBytes = r.integer<std::uint64_t>("totalDownBytes");
  s.topApps = readRecords<AppTraffic>(r.array("topApps"), r.describe("topApps"), form);
  return s;
}

}  // namespace corvane::json
