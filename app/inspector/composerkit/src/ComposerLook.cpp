#include "corvane/app/inspector/composerkit/ComposerLook.hpp"

namespace corvane {

Tone methodTone(std::string_view badge, bool selected) {
  if (selected) return Tone::White;
  if (badge == "GET" || badge == "HEAD" || badge == "OPTIONS") return Tone::Accent;
  if (badge == "POST") return Tone::Success;
  if (badge == "PUT" || badge == "PATCH") return Tone::Ochre;
  if (badge == "DEL" || badge == "DELETE") return Tone::Red;
  if (badge == "GQL") return Tone::Purple;
  return Tone::Secondary;
}

std::string sanitizedFileName(std::string_view name, std::string_view extension) {
  constexpr std::string_view forbidden = "/:\\?%*|\"<>";
  std::string result(name);
  for (char& c : result) {
    if (forbidden.find(c) != std::string_view::npos) c = ' ';
  }
  if (result.empty()) result = "export";
  result += extension;
  return result;
}

void MethodBadgeLook::setBadge(const QString& value) {
  if (badge_ == value) return;
  badge_ = value;
  Q_EMIT changed();
}
void MethodBadgeLook::setSelected(bool value) {
  if (selected_ == value) return;
  selected_ = value;
  Q_EMIT changed();
}

}  // namespace corvane
