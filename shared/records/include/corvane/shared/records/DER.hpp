#pragma once
// Encoders of the Distinguished Encoding Rules (X.690) from which the Inspector's certificate
// authority composes its certificates. They only write: each gives one complete encoding
// (identifier octet, length octets, contents), except derLength, which gives the length octets.
//
// The callers pass only values the certificate code builds itself; a value outside an encoder's
// limits is a programming error and throws std::invalid_argument instead of writing a wrong encoding.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"

namespace corvane {

using DERBytes = std::vector<std::uint8_t>;

// The length octets of `length` (at least 0): the short form below 128, else the long form with
// as few octets as hold it.
DERBytes derLength(std::int64_t length);

// One identifier octet, the length of `contents`, and `contents` unchanged. Neither is checked.
DERBytes derTLV(std::uint8_t identifier, std::span<const std::uint8_t> contents);

// An INTEGER from an unsigned big-endian magnitude (a serial number, say): leading zero octets
// dropped, one put back where the top bit would read as negative.
DERBytes derInteger(std::span<const std::uint8_t> magnitude);

// An INTEGER from a number, at least 0.
DERBytes derInteger(std::int64_t value);

// An OBJECT IDENTIFIER from dotted decimal text ("1.2.840.10045.2.1"). Empty pieces and pieces that
// are not unsigned 64-bit decimal numbers are skipped; at least two arcs must remain, and 40 times
// the first plus the second must fit in 64 bits.
DERBytes derObjectIdentifier(std::string_view dotted);

// A SEQUENCE of complete encodings, joined in order as they are.
DERBytes derConcatenate(const std::vector<DERBytes>& elements);

// A UTCTime ("yyMMddHHmmssZ") for the years 1950 to 2049, else a GeneralizedTime
// ("yyyyMMddHHmmssZ"), in UTC, with the whole second in which `moment` falls. The years 0 to 9999
// can be written.
DERBytes derTime(Date moment);

}  // namespace corvane
