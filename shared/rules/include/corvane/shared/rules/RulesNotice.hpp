#pragma once
// One result report of a rules action, shown in an alert with an "OK" button until dismissed.

#include <string>

#include "corvane/platform/Uuid.hpp"

namespace corvane {

struct RulesNotice {
  Uuid id;  // new for every notice, so a repeated text is still a new notice
  std::string title;
  std::string message;  // shown verbatim; may hold line feeds

  static RulesNotice make(std::string title, std::string message) {
    return RulesNotice{Uuid::random(), std::move(title), std::move(message)};
  }

  bool operator==(const RulesNotice&) const = default;
};

}  // namespace corvane
