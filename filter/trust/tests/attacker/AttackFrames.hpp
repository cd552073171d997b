#pragma once
// What the trust boundary tests' attacking code says on the filter's service, written without
// any of the product's code: a hostile program would bring its own. Frames are the service's wire
// form (a 4-byte big-endian length, then one JSON object). Every wait is bounded, so an attack
// that hangs ends as "no reply" instead of hanging the test.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::attack {

using Json = nlohmann::json;

inline std::string readWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `result` to `path` whole; the test waits for the file to appear, so it is written
// under another name first and renamed.
inline void writeResult(const char* path, const Json& result) {
  const std::string staged = std::string(path) + ".partial";
  if (FILE* out = std::fopen(staged.c_str(), "w")) {
    const std::string text = result.dump();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::rename(staged.c_str(), path);
  }
}

inline bool sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

inline bool sendFrame(int fd, const Json& frame) {
  const std::string body = frame.dump();
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
  std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
  return sendAll(fd, bytes + body);
}

// Reads exactly `size` bytes before `deadline`; false when the peer closed or time ran out.
inline bool readExactly(int fd, char* into, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd, into + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The reply to request `id`, skipping events; none when the connection closed first or no reply
// came within five seconds.
inline std::optional<Json> replyTo(int fd, std::int64_t id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::uint32_t length = 0;
    if (!readExactly(fd, reinterpret_cast<char*>(&length), sizeof length, deadline)) return std::nullopt;
    std::string body(ntohl(length), '\0');
    if (body.size() > (1u << 26) || !readExactly(fd, body.data(), body.size(), deadline)) return std::nullopt;
    const Json frame = Json::parse(body, nullptr, false);
    if (frame.is_object() && frame.contains("id") && frame["id"] == id && frame.contains("reply")) {
      return frame["reply"];
    }
  }
}

inline int connectUnix(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Registers on a connected socket and sends updateRules with `rules` (a JSON array of rules);
// the replies, null where none came, as {"register": ..., "update": ...}.
inline Json registerAndReplaceRules(int fd, const Json& rules) {
  Json result = {{"register", nullptr}, {"update", nullptr}};
  if (!sendFrame(fd, {{"id", 1}, {"method", "registerWithReply:"}, {"args", Json::array()}})) return result;
  if (std::optional<Json> reply = replyTo(fd, 1)) result["register"] = *reply;
  if (!sendFrame(fd, {{"id", 2}, {"method", "updateRules:withReply:"}, {"args", Json::array({rules})}})) return result;
  if (std::optional<Json> reply = replyTo(fd, 2)) result["update"] = *reply;
  return result;
}

// The next frame before `deadline`; none when the connection closed first or time ran out.
inline std::optional<Json> nextFrame(int fd, std::chrono::steady_clock::time_point deadline) {
  std::uint32_t length = 0;
  if (!readExactly(fd, reinterpret_cast<char*>(&length), sizeof length, deadline)) return std::nullopt;
  std::string body(ntohl(length), '\0');
  if (body.size() > (1u << 26) || !readExactly(fd, body.data(), body.size(), deadline)) return std::nullopt;
  return Json::parse(body, nullptr, false);
}

// Registers and answers the first prompt the filter sends (an open one is sent to each client that
// registers) with "allow, forever, the whole program"; {"register": reply, "answered": the
// prompt's id}, null where nothing came within five seconds.
inline Json registerAndAnswerPrompt(int fd) {
  Json result = {{"register", nullptr}, {"answered", nullptr}};
  if (!sendFrame(fd, {{"id", 1}, {"method", "registerWithReply:"}, {"args", Json::array()}})) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (result["register"].is_null() || result["answered"].is_null()) {
    const std::optional<Json> frame = nextFrame(fd, deadline);
    if (!frame) break;
    if (!frame->is_object()) continue;
    if (frame->contains("id") && (*frame)["id"] == 1 && frame->contains("reply"))
      result["register"] = (*frame)["reply"];
    if (frame->value("event", "") == "promptRequest:" && frame->contains("args") && (*frame)["args"].is_array() &&
        !(*frame)["args"].empty() && (*frame)["args"][0].contains("id")) {
      const Json id = (*frame)["args"][0]["id"];
      const Json decision = {{"verdict", "allow"}, {"scope", "forever"}, {"granularity", "app"}};
      if (sendFrame(fd, {{"id", 9}, {"method", "respondToPrompt:decision:"}, {"args", Json::array({id, decision})}}))
        result["answered"] = id;
    }
  }
  return result;
}

// Sends updateRules with `rules` (a JSON array of rules) on a registered connection; its reply, null
// where none came.
inline Json replaceRules(int fd, const Json& rules) {
  if (!sendFrame(fd, {{"id", 2}, {"method", "updateRules:withReply:"}, {"args", Json::array({rules})}})) return nullptr;
  std::optional<Json> reply = replyTo(fd, 2);
  return reply ? *reply : Json(nullptr);
}

// After registering: sends updateInboundBlocks with no block and updateTrackerList with a list of
// the attacker's; the replies, null where none came, as {"inbound": ..., "trackers": ...}.
inline Json emptyInboundBlocksAndTrackers(int fd) {
  Json result = {{"inbound", nullptr}, {"trackers", nullptr}};
  if (!sendFrame(fd, {{"id", 3}, {"method", "updateInboundBlocks:withReply:"}, {"args", Json::array({Json::array()})}}))
    return result;
  if (std::optional<Json> reply = replyTo(fd, 3)) result["inbound"] = *reply;
  const Json trackers = Json::array({"only-this.example"});
  if (!sendFrame(fd, {{"id", 4}, {"method", "updateTrackerList:withReply:"}, {"args", Json::array({trackers})}}))
    return result;
  if (std::optional<Json> reply = replyTo(fd, 4)) result["trackers"] = *reply;
  return result;
}

}  // namespace corvane::attack
