#pragma once
// The throttle module's detail: the shaper banner until the helper is enabled, the global cap
// (switch, slider, a typed rate), the per-program limits with the servers they share, and the
// helper's last failure. Everything it shows comes from ThrottleDetailContent over the centre;
// every change goes through the centre. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/throttle/ThrottleCenter.hpp"
#include "corvane/app/throttle/ThrottleDetailContent.hpp"

namespace corvane {

// The limits, keyed by rule id, so switching or removing one touches only its row.
class ThrottleLimitRowsModel : public KeyedRowList<ThrottleDetailContent::Row, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the throttle detail's model.")

 public:
  enum Role { IdRole = Qt::UserRole + 1, AppKeyRole, LabelRole, RateTextRole, EnabledRole, SharingRole };
  using KeyedRowList::KeyedRowList;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  std::string keyOf(const ThrottleDetailContent::Row& row) const override { return row.id.text(); }
  bool sameContent(const ThrottleDetailContent::Row& a, const ThrottleDetailContent::Row& b) const override {
    return a == b;
  }
};

class ThrottleDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the modules catalogue's model.")
  Q_PROPERTY(bool showsShaperBanner READ showsShaperBanner NOTIFY changed)
  Q_PROPERTY(QString shaperText READ shaperText CONSTANT)
  Q_PROPERTY(QString installTitle READ installTitle CONSTANT)
  Q_PROPERTY(bool installing READ installing NOTIFY changed)
  Q_PROPERTY(QString globalCapTitle READ globalCapTitle CONSTANT)
  Q_PROPERTY(bool capEnabled READ capEnabled NOTIFY changed)
  Q_PROPERTY(QString capRateText READ capRateText NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone capRateTone READ capRateTone NOTIFY changed)
  Q_PROPERTY(double sliderPosition READ sliderPosition NOTIFY changed)
  Q_PROPERTY(QString ratePlaceholder READ ratePlaceholder CONSTANT)
  Q_PROPERTY(QString capEntry READ capEntry WRITE setCapEntry NOTIFY changed)
  Q_PROPERTY(bool canSet READ canSet NOTIFY changed)
  Q_PROPERTY(QString setTitle READ setTitle CONSTANT)
  // { value, title } per unit, in the units' order, for the kit's segmented picker.
  Q_PROPERTY(QVariantList unitOptions READ unitOptions CONSTANT)
  Q_PROPERTY(int preferredUnit READ preferredUnit NOTIFY changed)
  Q_PROPERTY(QString capExplanation READ capExplanation CONSTANT)
  Q_PROPERTY(QString perAppTitle READ perAppTitle CONSTANT)
  Q_PROPERTY(QString limitTitle READ limitTitle CONSTANT)
  Q_PROPERTY(bool hasLimits READ hasLimits NOTIFY changed)
  // Without limits what a limit does, with them that programs reaching a limited server share it.
  Q_PROPERTY(QString limitsExplanation READ limitsExplanation NOTIFY changed)
  Q_PROPERTY(corvane::ThrottleLimitRowsModel* limits READ limits CONSTANT)
  Q_PROPERTY(QString removeTitle READ removeTitle CONSTANT)
  Q_PROPERTY(bool showsMessage READ showsMessage NOTIFY changed)
  Q_PROPERTY(QString messageText READ messageText NOTIFY changed)

 public:
  // `recentConnections`: the connection log's flows, newest first, for the programs offered.
  ThrottleDetailModel(ThrottleCenter* centre, std::function<std::vector<FlowEvent>()> recentConnections,
                      QObject* parent = nullptr);

  bool showsShaperBanner() const;
  QString shaperText() const { return text(throttle_texts::shaperBanner); }
  QString installTitle() const { return text(throttle_texts::installShaper); }
  bool installing() const { return installing_; }
  QString globalCapTitle() const { return text(throttle_texts::globalCap); }
  bool capEnabled() const;
  QString capRateText() const;
  Tone capRateTone() const;
  double sliderPosition() const;
  QString ratePlaceholder() const { return text(throttle_texts::ratePlaceholder); }
  QString capEntry() const { return capEntry_; }
  void setCapEntry(const QString& entry);
  bool canSet() const;
  QString setTitle() const { return text(throttle_texts::set); }
  QVariantList unitOptions() const;
  int preferredUnit() const;
  QString capExplanation() const { return text(throttle_texts::capExplanation); }
  QString perAppTitle() const { return text(throttle_texts::perAppLimits); }
  QString limitTitle() const { return text(throttle_texts::limitAnApp); }
  bool hasLimits() const;
  QString limitsExplanation() const {
    return text(hasLimits() ? throttle_texts::sharedServers : throttle_texts::noLimitsExplanation);
  }
  ThrottleLimitRowsModel* limits() { return &limits_; }
  QString removeTitle() const { return text(throttle_texts::remove); }
  bool showsMessage() const;
  QString messageText() const;

  // Turns the shaper on (an administrator's password), then sends the plan.
  Q_INVOKABLE void install();
  Q_INVOKABLE void setCapEnabled(bool enabled);
  Q_INVOKABLE void moveSlider(double position);
  Q_INVOKABLE void setPreferredUnit(int unit);
  // The typed rate as the cap (switching the cap on); what does not read stays typed.
  Q_INVOKABLE void submitCapEntry();
  // { key, label } of the programs that can still be limited, as the menu opens.
  Q_INVOKABLE QVariantList offeredPrograms() const;
  Q_INVOKABLE void addLimit(const QString& key, const QString& label);
  Q_INVOKABLE void setLimitEnabled(const QString& appKey, bool enabled);
  Q_INVOKABLE void removeLimit(const QString& appKey);

  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  static QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

  QPointer<ThrottleCenter> centre_;
  std::function<std::vector<FlowEvent>()> recentConnections_;
  ThrottleLimitRowsModel limits_;
  QString capEntry_;
  bool installing_ = false;
};

}  // namespace corvane
