#pragma once
// Recorded-looking exchanges for the panes' screens, their benchmark and the demo: as the filter
// records them, bodies kept as they travelled (the JSON answer gzip-compressed).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

// `bytes` as one gzip member.
std::vector<std::uint8_t> gzipped(std::span<const std::uint8_t> bytes);

// GET of a JSON API over HTTPS with a query, answered 200 with a gzip JSON body, with timing.
InspectorSession demoJSONExchange();
// The same exchange answered with a JSON body of about `size` bytes (before compression).
InspectorSession demoLargeJSONExchange(std::size_t size);
// A form POST answered 302.
InspectorSession demoFormPost();
// A GET answered 404 with an HTML page.
InspectorSession demoNotFound();
// A GET of a PNG picture.
InspectorSession demoImageExchange();
// A request whose answer never came: the connection was reset.
InspectorSession demoFailedExchange();

}  // namespace corvane
