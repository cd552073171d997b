#pragma once
// The Rules section: the geek table (GeekRulesModel) or the simple lists (SimpleRulesModel) after
// the stored interface mode, the shown one made afresh on every switch so that it starts from its
// initial state. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <memory>

#include "corvane/app/rules/GeekRulesModel.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/app/rules/SimpleRulesModel.hpp"

namespace corvane {

class RulesViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(bool geek READ geek NOTIFY modeChanged)
  Q_PROPERTY(corvane::GeekRulesModel* geekRules READ geekRules NOTIFY modeChanged)
  Q_PROPERTY(corvane::SimpleRulesModel* simpleRules READ simpleRules NOTIFY modeChanged)

 public:
  explicit RulesViewModel(RulesEnvironment* environment, QObject* parent = nullptr);
  ~RulesViewModel() override;

  bool geek() const { return geek_; }
  GeekRulesModel* geekRules() const { return geekRules_.get(); }
  SimpleRulesModel* simpleRules() const { return simpleRules_.get(); }

 Q_SIGNALS:
  void modeChanged();

 private:
  void rebuild();

  QPointer<RulesEnvironment> environment_;
  bool geek_ = false;
  std::unique_ptr<GeekRulesModel> geekRules_;
  std::unique_ptr<SimpleRulesModel> simpleRules_;
};

}  // namespace corvane
