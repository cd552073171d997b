#include "corvane/app/inspector/streams/StreamsTexts.hpp"

namespace corvane {

QVariantMap StreamsTexts::texts() {
  static const QVariantMap map = {
      {"sent", "Sent"},
      {"open", "Open"},
      {"received", "Received"},
  };
  return map;
}

}  // namespace corvane
