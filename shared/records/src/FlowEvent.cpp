#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane::json {

Value Codec<AppIdentity>::write(const AppIdentity& app, DateForm) {
  Value v = Value::object();
  if (app.signingIdentifier) v["signingIdentifier"] = *app.signingIdentifier;
  if (app.teamIdentifier) v["teamIdentifier"] = *app.teamIdentifier;
  v["path"] = app.path;
  if (app.cdhash) v["cdhash"] = *app.cdhash;
  return v;
}

AppIdentity Codec<AppIdentity>::read(const Reader& r, DateForm) {
  AppIdentity app;
  app.signingIdentifier = r.optionalString("signingIdentifier");
  app.teamIdentifier = r.optionalString("teamIdentifier");
  app.path = r.string("path");
  app.cdhash = r.optionalString("cdhash");
  return app;
}

Value Codec<RemoteEndpoint>::write(const RemoteEndpoint& endpoint, DateForm) {
  Value v = Value::object();
  v["address"] = endpoint.address;
  v["port"] = endpoint.port;
  if (endpoint.hostname) v["hostname"] = *endpoint.hostname;
  return v;
}

RemoteEndpoint Codec<RemoteEndpoint>::read(const Reader& r, DateForm) {
  RemoteEndpoint endpoint;
  endpoint.address = r.string("address");
  endpoint.port = r.integer<std::uint16_t>("port");
  endpoint.hostname = r.optionalString("hostname");
  return endpoint;
}

Value Codec<FlowEvent>::write(const FlowEvent& e, DateForm form) {
  Value v = Value::object();
  v["id"] = e.id.text();
  v["date"] = date(e.date, form);
  v["pid"] = e.pid;
  v["app"] = to(e.app, form);
  v["remote"] = to(e.remote, form);
  v["transport"] = text(e.transport);
  v["direction"] = text(e.direction);
  v["verdict"] = text(e.verdict);
  if (e.local) v["local"] = to(*e.local, form);
  // The parent pair travels whole or not at all.
  if (e.parent && e.parentPID) {
    v["parent"] = to(*e.parent, form);
    v["parentPID"] = *e.parentPID;
  }
  return v;
}

FlowEvent Codec<FlowEvent>::read(const Reader& r, DateForm form) {
  FlowEvent e;
  e.id = r.uuid("id");
  e.date = r.date("date", form);
  e.pid = r.integer<std::int32_t>("pid");
  e.app = Codec<AppIdentity>::read(r.object("app"), form);
  e.remote = Codec<RemoteEndpoint>::read(r.object("remote"), form);
  e.transport = r.enumeration<TransportProtocol>("transport", parseTransportProtocol);
  e.direction = r.enumeration<FlowDirection>("direction", parseFlowDirection);
  e.verdict = r.enumeration<Verdict>("verdict", parseVerdict);
  if (auto local = r.optionalObject("local")) e.local = Codec<RemoteEndpoint>::read(*local, form);
  if (auto parent = r.optionalObject("parent")) e.parent = Codec<AppIdentity>::read(*parent, form);
  e.parentPID = r.optionalInteger<std::int32_t>("parentPID");
  // A half pair is not a parent: keep the record consistent rather than guess.
  if (!e.parent || !e.parentPID) {
    e.parent.reset();
    e.parentPID.reset();
  }
  return e;
}

}  // namespace corvane::json

std::size_t std::hash<corvane::AppIdentity>::operator()(const corvane::AppIdentity& app) const noexcept {
  std::size_t seed = 0;
  corvane::hashOptional(seed, app.signingIdentifier);
  corvane::hashOptional(seed, app.teamIdentifier);
  corvane::hashCombine(seed, std::hash<std::string>{}(app.path));
  corvane::hashOptional(seed, app.cdhash);
  return seed;
}

std::size_t std::hash<corvane::RemoteEndpoint>::operator()(const corvane::RemoteEndpoint& e) const noexcept {
  std::size_t seed = std::hash<std::string>{}(e.address);
  corvane::hashCombine(seed, e.port);
  corvane::hashOptional(seed, e.hostname);
  return seed;
}
