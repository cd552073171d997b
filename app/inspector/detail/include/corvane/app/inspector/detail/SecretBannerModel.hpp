#pragma once
// The secrets banner's view model: the findings of the shown session and whether its host shows
// them as captured. It keeps no reveal of its own: toggle() asks the host, which answers through
// show().

#include <QObject>
#include <QString>
#include <vector>

#include "corvane/app/inspector/data/SecretsDetector.hpp"

namespace corvane {

class SecretBannerModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
  Q_PROPERTY(bool revealed READ isRevealed NOTIFY changed)
  Q_PROPERTY(QString chipText READ chipText CONSTANT)
  Q_PROPERTY(QString chipAccessibleLabel READ chipAccessibleLabel CONSTANT)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
  Q_PROPERTY(QString buttonTooltip READ buttonTooltip NOTIFY changed)

 public:
  explicit SecretBannerModel(QObject* parent = nullptr);

  void show(std::vector<SecretFinding> findings, bool isRevealed);
  const std::vector<SecretFinding>& findings() const { return findings_; }

  bool isVisible() const { return !findings_.empty(); }
  bool isRevealed() const { return revealed_; }
  QString chipText() const;
  QString chipAccessibleLabel() const;
  QString message() const;
  QString tooltip() const;
  QString buttonText() const;
  QString buttonTooltip() const;

  // The banner's button: the host flips what it shows.
  Q_INVOKABLE void toggle() { Q_EMIT toggled(); }

 Q_SIGNALS:
  void changed();
  void toggled();

 private:
  std::vector<SecretFinding> findings_;
  bool revealed_ = false;
};

}  // namespace corvane
