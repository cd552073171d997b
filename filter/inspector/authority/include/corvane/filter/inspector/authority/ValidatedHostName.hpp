#pragma once
// The Inspector's check of a server name, shared by the relay, the ClientHello reader and the
// leaf certificate builder, so that all three accept exactly the same names.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// One trailing "." dropped (a lone "." fails); then at most 253 bytes of "."-separated labels of 1
// to 63 bytes, each byte an ASCII letter, digit, "-" or "_". Gives the name in lower case.
std::optional<std::string> validatedHostName(std::string_view name);

}  // namespace corvane
