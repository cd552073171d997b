#include "corvane/app/prompts/PromptReveal.hpp"

namespace corvane {

void PromptReveal::setProgress(double value) {
  if (value == progress_) return;
  progress_ = value;
  Q_EMIT changed();
}

void PromptReveal::setAnchor(QPointF value) {
  if (value == anchor_) return;
  anchor_ = value;
  Q_EMIT changed();
}

void PromptReveal::setContentOffset(QPointF value) {
  if (value == offset_) return;
  offset_ = value;
  Q_EMIT changed();
}

void PromptReveal::setFadeOnly(bool value) {
  if (value == fadeOnly_) return;
  fadeOnly_ = value;
  Q_EMIT changed();
}

}  // namespace corvane
