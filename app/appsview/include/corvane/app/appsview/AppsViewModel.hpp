#pragma once
// The Apps section: the programs of the connection log, filtered by the search, the selected
// program's detail, the arrow keys, and the reveal handshake through the environment's pending
// app key. While shown, the list follows the log and the rules, re-evaluated once per burst (a
// zero-time timer; flush() for tests and benchmarks); while hidden nothing is evaluated and a
// reveal waits for the section to appear. Selection and search start empty with each model.
// Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/appsview/AppDetailModel.hpp"
#include "corvane/app/appsview/AppsEnvironment.hpp"
#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class AppsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the main window.")
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
  Q_PROPERTY(QString query READ query NOTIFY queryChanged)
  Q_PROPERTY(QString selection READ selection NOTIFY selectionChanged)
  Q_PROPERTY(bool glow READ glow NOTIFY styleChanged)
  Q_PROPERTY(corvane::KeyedListModel* apps READ apps CONSTANT)
  Q_PROPERTY(bool listEmpty READ listEmpty NOTIFY listChanged)
  // The selected program's detail; none when nothing shown is selected.
  Q_PROPERTY(corvane::AppDetailModel* detail READ detail NOTIFY detailChanged)

 public:
  explicit AppsViewModel(AppsEnvironment* environment, QObject* parent = nullptr);
  ~AppsViewModel() override;

  QVariantMap texts() const;
  QString query() const { return QString::fromStdString(query_); }
  QString selection() const { return selection_ ? QString::fromStdString(*selection_) : QString(); }
  bool glow() const;
  KeyedMapRows* apps() const { return apps_.get(); }
  bool listEmpty() const { return shown_.empty(); }
  AppDetailModel* detail() const { return detail_.get(); }
  // The programs shown, in list order.
  const std::vector<AppSummary>& summaries() const { return summaries_; }
  const std::vector<std::size_t>& shown() const { return shown_; }

  // The section came on screen: a pending reveal first, then, with nothing selected, the first
  // program (in demo mode the one the staging text names).
  Q_INVOKABLE void appear();
  // The section left the screen.
  Q_INVOKABLE void disappear();
  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void select(const QString& key);
  // -1 up, +1 down.
  Q_INVOKABLE void moveSelection(int delta);
  // The pending re-evaluation, now.
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void queryChanged();
  void selectionChanged();
  void styleChanged();
  void listChanged();
  void detailChanged();
  // The list is to bring the row at `index` into view.
  void scrollRequested(int index);

 private:
  void schedule();
  void reevaluate();
  void applyReveal();
  void updateRows();
  void updateDetail();
  void setSelection(std::optional<std::string> key);

  QPointer<AppsEnvironment> environment_;
  std::string query_;
  std::optional<std::string> selection_;
  std::vector<AppSummary> summaries_;
  std::vector<std::size_t> shown_;
  std::unique_ptr<KeyedMapRows> apps_;
  std::unique_ptr<AppDetailModel> detail_;
  QTimer coalesce_;
  bool onScreen_ = false;
};

}  // namespace corvane
