#pragma once
// Builds real DNS messages for tests: a header, questions and answer records with uncompressed
// names, written exactly as they go on the wire.

#include <arpa/inet.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/dns/DNSMessage.hpp"

namespace corvane::test {

using Bytes = std::vector<std::uint8_t>;

class DNSPacket {
 public:
  static DNSPacket query(std::uint16_t id, std::string_view name, std::uint16_t type = 1,
                         std::uint16_t recordClass = 1) {
    DNSPacket packet(id, 0x01, 0x00);  // RD
    packet.question(name, type, recordClass);
    return packet;
  }

  // A response with no questions yet; rcode in the low four bits of the flags' second byte.
  static DNSPacket response(std::uint16_t id, std::uint8_t rcode = 0) {
    return DNSPacket(id, 0x81, static_cast<std::uint8_t>(0x80 | (rcode & 0x0F)));  // QR RD, RA
  }

  // A response answering `name` (type A, class IN) with no records yet.
  static DNSPacket answer(std::uint16_t id, std::string_view name, std::uint16_t type = 1, std::uint8_t rcode = 0) {
    DNSPacket packet = response(id, rcode);
    packet.question(name, type);
    return packet;
  }

  DNSPacket& question(std::string_view name, std::uint16_t type = 1, std::uint16_t recordClass = 1) {
    writeName(questions_, name);
    writeU16(questions_, type);
    writeU16(questions_, recordClass);
    ++questionCount_;
    return *this;
  }

  // A question whose labels are given one by one, so that a label may itself hold a ".".
  DNSPacket& questionLabels(std::initializer_list<std::string_view> labels, std::uint16_t type = 1) {
    writeLabels(questions_, labels);
    writeU16(questions_, type);
    writeU16(questions_, 1);
    ++questionCount_;
    return *this;
  }

  // An A record whose owner's labels are given one by one.
  DNSPacket& aLabels(std::initializer_list<std::string_view> owner, const char* address, std::uint32_t ttl) {
    writeLabels(answers_, owner);
    std::uint8_t raw[4] = {};
    inet_pton(AF_INET, address, raw);
    return recordData(1, 1, ttl, Bytes(raw, raw + 4));
  }

  DNSPacket& a(std::string_view owner, const char* address, std::uint32_t ttl, std::uint16_t recordClass = 1) {
    std::uint8_t raw[4] = {};
    inet_pton(AF_INET, address, raw);
    return record(owner, 1, recordClass, ttl, Bytes(raw, raw + 4));
  }

  DNSPacket& aaaa(std::string_view owner, const char* address, std::uint32_t ttl) {
    std::uint8_t raw[16] = {};
    inet_pton(AF_INET6, address, raw);
    return record(owner, 28, 1, ttl, Bytes(raw, raw + 16));
  }

  DNSPacket& cname(std::string_view owner, std::string_view target, std::uint32_t ttl) {
    Bytes data;
    writeName(data, target);
    return record(owner, 5, 1, ttl, data);
  }

  DNSPacket& txt(std::string_view owner, std::string_view text, std::uint32_t ttl) {
    Bytes data;
    data.push_back(static_cast<std::uint8_t>(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    return record(owner, 16, 1, ttl, data);
  }

  DNSPacket& record(std::string_view owner, std::uint16_t type, std::uint16_t recordClass, std::uint32_t ttl,
                    const Bytes& data) {
    writeName(answers_, owner);
    return recordData(type, recordClass, ttl, data);
  }

  DNSPacket& recordData(std::uint16_t type, std::uint16_t recordClass, std::uint32_t ttl, const Bytes& data) {
    writeU16(answers_, type);
    writeU16(answers_, recordClass);
    writeU16(answers_, static_cast<std::uint16_t>(ttl >> 16));
    writeU16(answers_, static_cast<std::uint16_t>(ttl));
    writeU16(answers_, static_cast<std::uint16_t>(data.size()));
    answers_.insert(answers_.end(), data.begin(), data.end());
    ++answerCount_;
    return *this;
  }

  Bytes bytes() const {
    Bytes out;
    writeU16(out, id_);
    out.push_back(flags0_);
    out.push_back(flags1_);
    writeU16(out, questionCount_);
    writeU16(out, answerCount_);
    writeU16(out, 0);
    writeU16(out, 0);
    out.insert(out.end(), questions_.begin(), questions_.end());
    out.insert(out.end(), answers_.begin(), answers_.end());
    return out;
  }

  // The message as a DNS-over-TCP stream carries it: a two-byte length, then the message.
  Bytes framed() const {
    const Bytes message = bytes();
    Bytes out;
    writeU16(out, static_cast<std::uint16_t>(message.size()));
    out.insert(out.end(), message.begin(), message.end());
    return out;
  }

  // The message as the reader sees it.
  DNSResponse parsed() const { return parseDNSResponse(bytes()).value(); }

 private:
  DNSPacket(std::uint16_t id, std::uint8_t flags0, std::uint8_t flags1) : id_(id), flags0_(flags0), flags1_(flags1) {}

  static void writeU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  }

  // Labels from dotted text; a trailing dot is the root's and adds nothing; "" is the root.
  static void writeName(Bytes& out, std::string_view dotted) {
    while (!dotted.empty()) {
      const std::size_t dot = dotted.find('.');
      const std::string_view label = dotted.substr(0, dot);
      out.push_back(static_cast<std::uint8_t>(label.size()));
      out.insert(out.end(), label.begin(), label.end());
      if (dot == std::string_view::npos) break;
      dotted.remove_prefix(dot + 1);
    }
    out.push_back(0);
  }

  static void writeLabels(Bytes& out, std::initializer_list<std::string_view> labels) {
    for (std::string_view label : labels) {
      out.push_back(static_cast<std::uint8_t>(label.size()));
      out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
  }

  std::uint16_t id_;
  std::uint8_t flags0_;
  std::uint8_t flags1_;
  std::uint16_t questionCount_ = 0;
  std::uint16_t answerCount_ = 0;
  Bytes questions_;
  Bytes answers_;
};

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace corvane::test
