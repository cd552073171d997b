// Each raw-capture decoder over 1 MiB per direction of traffic shaped like what its clients and
// servers exchange (bytes per second over both directions, one core). The goal is at least
// 200 MB/s per decoder, so that a full capture decodes well inside a frame of the detail view.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/shared/inspector/MQTTDecoder.hpp"
#include "corvane/shared/inspector/MySQLDecoder.hpp"
#include "corvane/shared/inspector/PostgresDecoder.hpp"
#include "corvane/shared/inspector/RedisDecoder.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t budget = 1'048'576;

void add(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
void addBE32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void addBE16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Repeats `unit` (after `head`, once) while it fits in the budget.
Bytes fill(const Bytes& head, const Bytes& unit) {
  Bytes out = head;
  while (out.size() + unit.size() <= budget) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

std::string value(std::size_t n, std::size_t seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + seed) % 26);
  return s;
}

Bytes redisArray(std::initializer_list<std::string> items) {
  Bytes out;
  add(out, "*" + std::to_string(items.size()) + "\r\n");
  for (const auto& item : items) add(out, "$" + std::to_string(item.size()) + "\r\n" + item + "\r\n");
  return out;
}

struct Traffic {
  Bytes sent;
  Bytes received;
};

// Writes and reads of small JSON-ish values, a pipelined shape.
Traffic redis() {
  Bytes commands = redisArray({"SET", "session:1234", value(64, 1)});
  const Bytes get = redisArray({"GET", "session:1234"});
  commands.insert(commands.end(), get.begin(), get.end());
  Bytes replies;
  add(replies, "+OK\r\n$64\r\n" + value(64, 1) + "\r\n");
  return {fill({}, commands), fill({}, replies)};
}

Bytes mqttPacket(std::uint8_t first, const Bytes& body) {
  Bytes out = {first, static_cast<std::uint8_t>((body.size() & 0x7F) | 0x80),
               static_cast<std::uint8_t>(body.size() >> 7)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes mqttString(std::string_view s) {
  Bytes out;
  addBE16(out, static_cast<std::uint16_t>(s.size()));
  add(out, s);
  return out;
}

// A sensor publishing readings at QoS 1 on the sent side; on the received side, the broker
// delivering the readings it is subscribed to, each acknowledgement-free at QoS 0 with a PUBACK
// for every tenth.
Traffic mqtt() {
  Bytes connectBody = mqttString("MQTT");
  for (std::uint8_t b : {4, 0xC2, 0, 60}) connectBody.push_back(b);
  for (const auto& field : {mqttString("sensor-1"), mqttString("alice"), mqttString("pw")}) {
    connectBody.insert(connectBody.end(), field.begin(), field.end());
  }
  Bytes publishBody = mqttString("home/livingroom/temperature");
  addBE16(publishBody, 7);
  add(publishBody, "{\"celsius\":21.5,\"humidity\":40,\"battery\":97,\"note\":\"" + value(40, 3) + "\"}");
  Bytes connack = {0x20, 2, 0, 0};
  Bytes delivered = mqttString("home/livingroom/temperature");
  add(delivered, "{\"celsius\":21.5,\"humidity\":40,\"battery\":97,\"note\":\"" + value(40, 3) + "\"}");
  Bytes unit;
  for (int i = 0; i < 10; ++i) {
    const Bytes p = mqttPacket(0x30, delivered);
    unit.insert(unit.end(), p.begin(), p.end());
  }
  unit.insert(unit.end(), {0x40, 2, 0, 7});
  return {fill(mqttPacket(0x10, connectBody), mqttPacket(0x32, publishBody)), fill(connack, unit)};
}

Bytes pgTyped(char type, const Bytes& payload) {
  Bytes out = {static_cast<std::uint8_t>(type)};
  addBE32(out, static_cast<std::uint32_t>(payload.size() + 4));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Queries answered by runs of rows, as a report page reads them.
Traffic postgres() {
  Bytes startup;
  Bytes params;
  add(params, std::string("user\0alice\0database\0shop\0\0", 26));
  addBE32(startup, static_cast<std::uint32_t>(params.size() + 8));
  addBE32(startup, 196'608);
  startup.insert(startup.end(), params.begin(), params.end());
  Bytes query;
  add(query, "SELECT id, name, email\n  FROM customers\n WHERE region = 'north'\n ORDER BY id LIMIT 20");
  query.push_back(0);
  Bytes sentUnit = pgTyped('Q', query);

  Bytes received;
  Bytes rowDescription;
  addBE16(rowDescription, 3);
  for (std::string_view name : {"id", "name", "email"}) {
    add(rowDescription, name);
    rowDescription.push_back(0);
    rowDescription.insert(rowDescription.end(), 18, 0);
  }
  Bytes unit = pgTyped('T', rowDescription);
  for (int i = 0; i < 20; ++i) {
    Bytes row;
    addBE16(row, 3);
    for (const std::string& v : {std::to_string(1000 + i), value(12, i), value(20, i) + "@example.org"}) {
      addBE32(row, static_cast<std::uint32_t>(v.size()));
      add(row, v);
    }
    const Bytes message = pgTyped('D', row);
    unit.insert(unit.end(), message.begin(), message.end());
  }
  Bytes complete;
  add(complete, std::string("SELECT 20\0", 10));
  for (const auto& m : {pgTyped('C', complete), pgTyped('Z', {'I'})}) unit.insert(unit.end(), m.begin(), m.end());
  return {fill(startup, sentUnit), fill({}, unit)};
}

Bytes myPacket(std::uint8_t sequence, const Bytes& payload) {
  Bytes out = {static_cast<std::uint8_t>(payload.size()), static_cast<std::uint8_t>(payload.size() >> 8),
               static_cast<std::uint8_t>(payload.size() >> 16), sequence};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes lenenc(std::string_view s) {
  Bytes out = {static_cast<std::uint8_t>(s.size())};
  add(out, s);
  return out;
}

// The same report read over MySQL: queries answered by whole result sets.
struct MySQLTraffic {
  Bytes sent;
  Bytes received;
};

MySQLTraffic mysql() {
  Bytes login;
  const std::uint32_t caps = 0x8 | 0x8000 | 0x200000;
  for (int i = 0; i < 4; ++i) login.push_back(static_cast<std::uint8_t>(caps >> (8 * i)));
  login.insert(login.end(), 28, 0);
  add(login, std::string("app\0", 4));
  login.push_back(20);
  login.insert(login.end(), 20, 'h');
  add(login, std::string("shop\0", 5));
  Bytes query = {0x03};
  add(query, "SELECT id, name, email FROM customers WHERE region = 'north' ORDER BY id LIMIT 20");
  const Bytes head = myPacket(1, login);
  Bytes greeting = {10};
  add(greeting, std::string("8.0.36\0", 7));
  greeting.insert(greeting.end(), {7, 0, 0, 0});
  greeting.insert(greeting.end(), 9, 'x');
  greeting.insert(greeting.end(), {0xFF, 0xF7, 33, 2, 0, 0xFF, 0x01});
  Bytes receivedHead = myPacket(0, greeting);
  const Bytes ok = myPacket(2, {0, 0, 0, 2, 0, 0, 0});
  receivedHead.insert(receivedHead.end(), ok.begin(), ok.end());

  Bytes unit = myPacket(1, {3});
  std::uint8_t seq = 2;
  for (std::string_view name : {"id", "name", "email"}) {
    Bytes column;
    for (std::string_view field :
         std::initializer_list<std::string_view>{"def", "shop", "customers", "customers", name, name}) {
      const Bytes l = lenenc(field);
      column.insert(column.end(), l.begin(), l.end());
    }
    column.insert(column.end(), {0x0C, 33, 0, 0xFF, 0, 0, 0, 0xFD, 0, 0, 0, 0, 0});
    const Bytes p = myPacket(seq++, column);
    unit.insert(unit.end(), p.begin(), p.end());
  }
  const Bytes eof = myPacket(seq++, {0xFE, 0, 0, 2, 0});
  unit.insert(unit.end(), eof.begin(), eof.end());
  for (int i = 0; i < 20; ++i) {
    Bytes row;
    for (const std::string& v : {std::to_string(1000 + i), value(12, i), value(20, i) + "@example.org"}) {
      const Bytes l = lenenc(v);
      row.insert(row.end(), l.begin(), l.end());
    }
    const Bytes p = myPacket(seq++, row);
    unit.insert(unit.end(), p.begin(), p.end());
  }
  const Bytes end = myPacket(seq, {0xFE, 0, 0, 2, 0});
  unit.insert(unit.end(), end.begin(), end.end());

  MySQLTraffic t{fill(head, myPacket(0, query)), fill(receivedHead, unit)};
  return t;
}

void report(benchmark::State& state, const Traffic& t, std::size_t messages) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (t.sent.size() + t.received.size())));
  state.counters["messages"] = static_cast<double>(messages);
}

void BM_Capture_Redis(benchmark::State& state) {
  const Traffic t = redis();
  std::size_t messages = 0;
  for (auto _ : state) {
    auto [client, server] = corvane::RedisDecoder::decodeBoth(t.sent, t.received);
    messages = client.messages.size() + server.messages.size();
    benchmark::DoNotOptimize(client);
    benchmark::DoNotOptimize(server);
  }
  report(state, t, messages);
}

void BM_Capture_MQTT(benchmark::State& state) {
  const Traffic t = mqtt();
  std::size_t messages = 0;
  for (auto _ : state) {
    auto client = corvane::MQTTDecoder::describe(t.sent, true, std::nullopt);
    auto server = corvane::MQTTDecoder::describe(t.received, false, client.level);
    messages = client.result.messages.size() + server.result.messages.size();
    benchmark::DoNotOptimize(client);
    benchmark::DoNotOptimize(server);
  }
  report(state, t, messages);
}

void BM_Capture_Postgres(benchmark::State& state) {
  const Traffic t = postgres();
  std::size_t messages = 0;
  for (auto _ : state) {
    auto client = corvane::PostgresDecoder::describeClient(t.sent);
    auto server = corvane::PostgresDecoder::describeServer(t.received, client.encryptionRequests);
    messages = client.result.messages.size() + server.messages.size();
    benchmark::DoNotOptimize(client);
    benchmark::DoNotOptimize(server);
  }
  report(state, t, messages);
}

void BM_Capture_MySQL(benchmark::State& state) {
  const MySQLTraffic m = mysql();
  const Traffic t{m.sent, m.received};
  std::size_t messages = 0;
  for (auto _ : state) {
    auto client = corvane::MySQLDecoder::describeClient(t.sent);
    auto server = corvane::MySQLDecoder::describeServer(t.received, client.commands, client.capabilities);
    messages = client.result.messages.size() + server.messages.size();
    benchmark::DoNotOptimize(client);
    benchmark::DoNotOptimize(server);
  }
  report(state, t, messages);
}

}  // namespace

BENCHMARK(BM_Capture_Redis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture_MQTT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture_Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture_MySQL)->Unit(benchmark::kMillisecond);
