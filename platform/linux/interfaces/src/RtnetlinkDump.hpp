#pragma once
// One rtnetlink dump request and its replies, shared by the readers of this library.

#include <libmnl/libmnl.h>

#include <cstddef>
#include <cstdint>

namespace corvane {

// Runs one rtnetlink dump of `type` with the family header `header`, calling `each` per reply.
// False when the socket, the request or a read fails.
bool rtnetlinkDump(std::uint16_t type, const void* header, std::size_t headerSize, mnl_cb_t each, void* data);

}  // namespace corvane
