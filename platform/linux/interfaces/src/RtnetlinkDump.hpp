#pragma once
// One rtnetlink dump request and its replies, shared by the readers of this library.

#include <libmnl/libmnl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// Runs one rtnetlink dump of `type` with the family header `header`, calling `each` per reply.
// False when the socket, the request or a read fails.
bool rtnetlinkDump(std::uint16_t type, const void* header, std::size_t headerSize, mnl_cb_t each, void* data);

// The replies of one dump, back to back as netlink lays them out; none when the dump fails.
std::optional<std::vector<std::uint8_t>> rtnetlinkDumpReplies(std::uint16_t type, const void* header,
                                                              std::size_t headerSize);

// Calls `each` with every whole message of `replies` in turn (a cut one ends the walk).
template <typename Each>
void eachNetlinkMessage(std::span<const std::uint8_t> replies, Each each) {
  // The messages may lie anywhere; read them from an aligned copy.
  std::vector<std::uint32_t> aligned((replies.size() + 3) / 4);
  if (!replies.empty()) std::memcpy(aligned.data(), replies.data(), replies.size());
  const auto* message = reinterpret_cast<const nlmsghdr*>(aligned.data());
  int length = static_cast<int>(replies.size());
  while (mnl_nlmsg_ok(message, length)) {
    each(message);
    message = mnl_nlmsg_next(message, &length);
  }
}

// The attributes of `message` after its family header of `headerSize` bytes, by type up to
// `maxType` (later ones of a type replace earlier ones; unknown types are left out); none when the
// attributes do not parse.
std::optional<std::vector<const nlattr*>> netlinkAttributes(const nlmsghdr* message, std::size_t headerSize,
                                                            std::uint16_t maxType);

}  // namespace corvane
