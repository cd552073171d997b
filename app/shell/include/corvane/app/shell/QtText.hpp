#pragma once
// The view models' texts, from the pure parts' UTF-8 to Qt's strings.

#include <QString>
#include <string_view>

namespace corvane {

inline QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace corvane
