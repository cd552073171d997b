#pragma once
// The sealed connection detail's view model: the texts and facts of one session, no actions.

#include <QObject>
#include <QString>
#include <QVariantList>

#include "corvane/app/inspector/detail/SealedDetail.hpp"

namespace corvane {

class SealedDetailViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
  // { label, value } each, for the kit's FactGrid.
  Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
  Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY changed)
  Q_PROPERTY(QString failure READ failure NOTIFY changed)

 public:
  explicit SealedDetailViewModel(QObject* parent = nullptr);

  void show(const InspectorSession& session, const std::optional<PassThroughReason>& reason);
  const SealedDetail::Content& content() const { return content_; }

  QString symbol() const;
  QString title() const;
  QString explanation() const;
  QVariantList facts() const;
  bool hasFailure() const { return content_.failure.has_value(); }
  QString failure() const;

 Q_SIGNALS:
  void changed();

 private:
  SealedDetail::Content content_;
};

}  // namespace corvane
