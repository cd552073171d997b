#pragma once
// Numbers of flows by verdict, as the world map and the local-network diagram sum them.

#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct VerdictCounts {
  int allow = 0, ask = 0, deny = 0;
  void add(Verdict verdict, int count = 1) {
    switch (verdict) {
      case Verdict::allow: allow += count; break;
      case Verdict::ask: ask += count; break;
      case Verdict::deny: deny += count; break;
    }
  }
  int total() const { return allow + ask + deny; }
  bool operator==(const VerdictCounts&) const = default;
};

}  // namespace corvane
