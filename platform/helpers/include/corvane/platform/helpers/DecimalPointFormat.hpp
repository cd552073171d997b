#pragma once

#include <cstddef>

namespace corvane {

// std::snprintf with a full stop for the decimal point and no digit grouping, whatever locale Qt
// has set for the C library: texts whose format is fixed ("40.8 GB", "10.2%") read the same for
// every user, and stored figures parse back.
[[gnu::format(printf, 3, 4)]] int formatWithDecimalPoint(char* out, std::size_t size, const char* format, ...);

}  // namespace corvane
