#include "corvane/filter/StrictestVerdict.hpp"

namespace corvane {

namespace {

int strictness(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return 0;
    case Verdict::ask: return 1;
    case Verdict::deny: return 2;
  }
  // A value outside the enumeration refuses.
  return 2;
}

}  // namespace

bool stricter(Verdict one, Verdict other) { return strictness(one) > strictness(other); }

std::size_t strictestVerdict(std::span<const Verdict> verdicts) {
  std::size_t holds = 0;
  for (std::size_t index = 1; index < verdicts.size(); ++index) {
    if (stricter(verdicts[index], verdicts[holds])) holds = index;
  }
  return holds;
}

}  // namespace corvane
