#pragma once
// A flow that several programs stand behind (a TCP connection whose connect() one task called and
// whose SYN another sent, or whose socket several processes hold where nothing names the caller)
// is judged for each of them, and the strictest verdict holds: deny over ask over allow. So no
// program passes on another's verdict by handing it the socket, before its connection or after.

#include <cstddef>
#include <span>

#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

// Whether `one` holds over `other`.
bool stricter(Verdict one, Verdict other);

// Which of `verdicts` (one per program, the one that called connect() first) holds: the first of
// the strictest, so the flow is shown, and a prompt asked, as that program. 0 for none.
std::size_t strictestVerdict(std::span<const Verdict> verdicts);

}  // namespace corvane
