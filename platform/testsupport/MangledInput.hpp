#pragma once
// A valid input changed as a fuzzer would, for the decoders whose fuzz targets clang 14 cannot
// build (they use std::expected): one to `maxEdits` edits, each a byte replaced by one of
// `alphabet`, a cut of up to `maxCut` bytes, an inserted byte of `alphabet`, or a repeat of up to
// `maxRepeat` bytes of the input itself.

#include <random>
#include <string>
#include <string_view>

namespace corvane::testing {

struct Mangling {
  std::string_view alphabet;
  int maxEdits = 4;
  std::size_t maxCut = 8;
  std::size_t maxRepeat = 24;
};

inline std::string mangled(std::string input, std::mt19937& random, const Mangling& how) {
  const int edits = 1 + static_cast<int>(random() % static_cast<unsigned>(how.maxEdits));
  for (int edit = 0; edit < edits && !input.empty(); ++edit) {
    const std::size_t at = random() % input.size();
    switch (random() % 4) {
      case 0: input[at] = how.alphabet[random() % how.alphabet.size()]; break;
      case 1: input.erase(at, 1 + random() % how.maxCut); break;
      case 2: input.insert(at, 1, how.alphabet[random() % how.alphabet.size()]); break;
      default: input.insert(at, input.substr(at, random() % how.maxRepeat)); break;
    }
  }
  return input;
}

}  // namespace corvane::testing
