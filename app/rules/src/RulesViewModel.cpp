#include "corvane/app/rules/RulesViewModel.hpp"

namespace corvane {

RulesViewModel::RulesViewModel(RulesEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
  connect(environment_, &RulesEnvironment::modeChanged, this, [this] {
    if (environment_->isGeekMode() != geek_) rebuild();
  });
  rebuild();
}

RulesViewModel::~RulesViewModel() = default;

void RulesViewModel::rebuild() {
  geek_ = environment_ && environment_->isGeekMode();
  // The list left behind goes with all its state, once the view has let go of it; the other
  // starts afresh.
  GeekRulesModel* oldGeek = geekRules_.release();
  SimpleRulesModel* oldSimple = simpleRules_.release();
  if (geek_) {
    geekRules_ = std::make_unique<GeekRulesModel>(environment_);
  } else {
    simpleRules_ = std::make_unique<SimpleRulesModel>(environment_);
  }
  Q_EMIT modeChanged();
  if (oldGeek) oldGeek->deleteLater();
  if (oldSimple) oldSimple->deleteLater();
}

}  // namespace corvane
