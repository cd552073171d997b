#pragma once
// Under one open step of the Flows tab's editor: the step's own checks and extractions typed one
// per line, and what the step's record holds (check outcomes, saved values, the response preview).
// It keeps the editor's newest copy of the step and hands every change back to the editor.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class StepDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The flow editor makes one for each open step.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* checkRows READ checkRows CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* extractionRows READ extractionRows CONSTANT)
  Q_PROPERTY(QString line READ line WRITE setLine NOTIFY lineChanged)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString addTitle READ addTitle CONSTANT)
  Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY lineChanged)
  Q_PROPERTY(bool notUnderstood READ notUnderstood NOTIFY notUnderstoodChanged)
  Q_PROPERTY(QString notUnderstoodText READ notUnderstoodText CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* outcomeRows READ outcomeRows CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* savedRows READ savedRows CONSTANT)
  Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY recordChanged)
  Q_PROPERTY(QString preview READ preview NOTIFY recordChanged)
  Q_PROPERTY(QString checksLabel READ checksLabel CONSTANT)
  Q_PROPERTY(QString savedLabel READ savedLabel CONSTANT)
  Q_PROPERTY(QString previewLabel READ previewLabel CONSTANT)

 public:
  using OnChange = std::function<void(const FlowStep&)>;
  StepDetailModel(FlowStep step, std::optional<FlowStepRecord> record, OnChange onChange, QObject* parent = nullptr);

  // The editor's newest copy of the step and its record.
  void show(const FlowStep& step, const std::optional<FlowStepRecord>& record);
  const FlowStep& step() const { return step_; }

  QString title() const;
  KeyedListModel* checkRows() const { return checkRows_.get(); }
  KeyedListModel* extractionRows() const { return extractionRows_.get(); }
  QString line() const { return line_; }
  void setLine(const QString& line);
  QString placeholder() const;
  QString addTitle() const { return QStringLiteral("Add"); }
  bool addEnabled() const;
  bool notUnderstood() const { return notUnderstood_; }
  QString notUnderstoodText() const { return QStringLiteral("Not understood"); }
  KeyedListModel* outcomeRows() const { return outcomeRows_.get(); }
  KeyedListModel* savedRows() const { return savedRows_.get(); }
  bool hasPreview() const { return record_ && record_->responsePreview.has_value(); }
  QString preview() const;
  QString checksLabel() const { return QStringLiteral("CHECKS"); }
  QString savedLabel() const { return QStringLiteral("SAVED"); }
  QString previewLabel() const { return QStringLiteral("RESPONSE BODY"); }

  // The line as a check, else as an extraction, appended to the step; else "Not understood" and
  // the line kept for correcting.
  Q_INVOKABLE void add();
  Q_INVOKABLE void removeCheck(const QString& key);
  Q_INVOKABLE void removeExtraction(const QString& key);

 Q_SIGNALS:
  void lineChanged();
  void notUnderstoodChanged();
  void recordChanged();

 private:
  void refresh();

  FlowStep step_;
  std::optional<FlowStepRecord> record_;
  OnChange onChange_;
  QString line_;
  bool notUnderstood_ = false;
  std::unique_ptr<KeyedMapRows> checkRows_;
  std::unique_ptr<KeyedMapRows> extractionRows_;
  std::unique_ptr<KeyedMapRows> outcomeRows_;
  std::unique_ptr<KeyedMapRows> savedRows_;
};

}  // namespace corvane
