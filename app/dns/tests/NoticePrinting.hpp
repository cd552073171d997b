#pragma once
// Readable notices in test failures.

#include <ostream>

#include "corvane/app/dns/DNSCenter.hpp"

namespace corvane {

inline void PrintTo(const DNSCenter::Notice& notice, std::ostream* out) {
  *out << (notice.isError ? "error: \"" : "notice: \"") << notice.text << "\"";
}

}  // namespace corvane
