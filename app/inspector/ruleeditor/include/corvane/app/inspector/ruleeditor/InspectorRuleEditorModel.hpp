#pragma once
// The rule editor sheet's model: one rule, new or changed, edited as a draft (the kind picker, the
// title, the match, and the form of the draft's kind) and turned into a rule only on Save, through
// the draft's checks. A failed Save shows the first problem and keeps everything; a good one hands
// the rule to the save action and closes. The sheet stores nothing itself. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/ruleeditor/InspectorRuleDraft.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorEnvironment.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class InspectorRuleEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the presenter of the rule editor.")
  // The fixed texts: texts.<name>.
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
  Q_PROPERTY(QString sheetTitle READ sheetTitle CONSTANT)
  Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
  Q_PROPERTY(bool showsKindPicker READ showsKindPicker CONSTANT)
  // {value, title} per kind, in the picker's order; `kind` is a value of them.
  Q_PROPERTY(QVariantList kindOptions READ kindOptions CONSTANT)
  Q_PROPERTY(int kind READ kind NOTIFY changed)
  // label, ink, tint, tintOpacity, width (InspectorRuleKindChip).
  Q_PROPERTY(QVariantMap kindChip READ kindChip NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString titlePrompt READ titlePrompt NOTIFY changed)
  Q_PROPERTY(QStringList appEntries READ appEntries NOTIFY changed)
  Q_PROPERTY(int appIndex READ appIndex NOTIFY changed)
  Q_PROPERTY(QStringList methodEntries READ methodEntries NOTIFY changed)
  Q_PROPERTY(int methodIndex READ methodIndex NOTIFY changed)
  Q_PROPERTY(QString host READ host NOTIFY changed)
  Q_PROPERTY(QString path READ path NOTIFY changed)
  Q_PROPERTY(bool pauseRequest READ pauseRequest NOTIFY changed)
  Q_PROPERTY(bool pauseResponse READ pauseResponse NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString headersText READ headersText NOTIFY changed)
  Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed)
  Q_PROPERTY(bool hasFile READ hasFile NOTIFY changed)
  Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
  // "12 kB from the file, stored in the rule", or "" without a file.
  Q_PROPERTY(QString fileSizeLine READ fileSizeLine NOTIFY changed)
  Q_PROPERTY(QString remote READ remote NOTIFY changed)
  // key (the change's id), side, type (indexes of sideOptions and typeOptions), first, second,
  // firstLabel, secondLabel ("" when the type has no second field).
  Q_PROPERTY(corvane::KeyedListModel* operations READ operations CONSTANT)
  Q_PROPERTY(bool hasOperations READ hasOperations NOTIFY changed)
  Q_PROPERTY(QStringList sideOptions READ sideOptions CONSTANT)
  Q_PROPERTY(QStringList typeOptions READ typeOptions CONSTANT)
  Q_PROPERTY(QString kbps READ kbps NOTIFY changed)
  Q_PROPERTY(QString latency READ latency NOTIFY changed)
  // The slow presets' titles, in menu order.
  Q_PROPERTY(QStringList presets READ presets CONSTANT)
  Q_PROPERTY(QString blockStatus READ blockStatus NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)

 public:
  using SaveAction = std::function<void(const InspectorRule&)>;

  // `save` gets the finished rule, at most once; `closed` follows it, or a cancel.
  InspectorRuleEditorModel(InspectorRuleEditorEnvironment* environment, InspectorRuleEditorTarget target,
                           SaveAction save, QObject* parent = nullptr);

  const InspectorRuleEditorTarget& target() const { return target_; }
  const InspectorRuleDraft& draft() const { return draft_; }
  // The watched programs the App picker offers after "Any watched app", the draft's own first
  // when it is not among them.
  std::vector<AppMatcher> appChoices() const;
  // The program's name from the newest matching connection, else the matcher's short name.
  QString appLabel(const AppMatcher& matcher) const;

  static QVariantMap texts();
  QString sheetTitle() const;
  QString saveTitle() const;
  bool showsKindPicker() const;
  QVariantList kindOptions() const;
  int kind() const { return static_cast<int>(draft_.kind); }
  QVariantMap kindChip() const;
  QString title() const { return QString::fromStdString(draft_.title); }
  QString titlePrompt() const;
  QStringList appEntries() const;
  int appIndex() const;
  QStringList methodEntries() const;
  int methodIndex() const;
  QString host() const { return QString::fromStdString(draft_.host); }
  QString path() const { return QString::fromStdString(draft_.path); }
  bool pauseRequest() const { return draft_.pauseRequest; }
  bool pauseResponse() const { return draft_.pauseResponse; }
  QString status() const { return QString::fromStdString(draft_.status); }
  QString headersText() const { return QString::fromStdString(draft_.headersText); }
  QString bodyText() const { return QString::fromStdString(draft_.bodyText); }
  bool hasFile() const { return draft_.fileData.has_value(); }
  QString fileName() const { return QString::fromStdString(draft_.fileName.value_or("")); }
  QString fileSizeLine() const;
  QString remote() const { return QString::fromStdString(draft_.remote); }
  KeyedMapRows* operations() const { return operations_; }
  bool hasOperations() const { return !draft_.operations.empty(); }
  QStringList sideOptions() const;
  QStringList typeOptions() const;
  QString kbps() const { return QString::fromStdString(draft_.kbps); }
  QString latency() const { return QString::fromStdString(draft_.latency); }
  QStringList presets() const;
  QString blockStatus() const { return QString::fromStdString(draft_.blockStatus); }
  QString error() const { return QString::fromStdString(error_.value_or("")); }
  bool hasError() const { return error_.has_value(); }

  // Fills the draft from the edited rule the first time the sheet is shown; later calls keep the
  // user's edits.
  Q_INVOKABLE void loadOnce();
  // The default button: the rule to the save action and closed, or the first problem shown.
  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();

  Q_INVOKABLE void setKind(int kind);
  Q_INVOKABLE void setTitle(const QString& title);
  Q_INVOKABLE void setAppIndex(int index);
  Q_INVOKABLE void setMethodIndex(int index);
  Q_INVOKABLE void setHost(const QString& host);
  Q_INVOKABLE void setPath(const QString& path);

  Q_INVOKABLE void setPauseRequest(bool on);
  Q_INVOKABLE void setPauseResponse(bool on);

  Q_INVOKABLE void setStatus(const QString& status);
  Q_INVOKABLE void setHeadersText(const QString& text);
  Q_INVOKABLE void setBodyText(const QString& text);
  // The open panel; the file's content (at most 2 MB) becomes the body, with a Content-Type for
  // its name when the headers have none. A file that cannot be read or is too large is said in the
  // footer and changes nothing.
  Q_INVOKABLE void chooseFile();
  Q_INVOKABLE void useTextInstead();

  Q_INVOKABLE void setRemote(const QString& remote);

  Q_INVOKABLE void addOperation();
  Q_INVOKABLE void removeOperation(const QString& key);
  Q_INVOKABLE void setOperationSide(const QString& key, int side);
  Q_INVOKABLE void setOperationType(const QString& key, int type);
  Q_INVOKABLE void setOperationFirst(const QString& key, const QString& text);
  Q_INVOKABLE void setOperationSecond(const QString& key, const QString& text);

  Q_INVOKABLE void applyPreset(int index);
  Q_INVOKABLE void setKbps(const QString& kbps);
  Q_INVOKABLE void setLatency(const QString& latency);

  Q_INVOKABLE void setBlockStatus(const QString& status);

  // A chosen file's content as the body: `name` and what reading it gave (its bytes, at most one
  // past the limit, or the errno). chooseFile's second half, for tests without a panel.
  void takeFile(const std::string& name, const std::expected<std::string, int>& read);

 Q_SIGNALS:
  void changed();
  // The sheet is done (saved or cancelled): its presenter takes it down.
  void closed();

 private:
  // Runs `change` on the draft and the error, then refreshes what they feed, signalling only when
  // something differs.
  void edit(const std::function<void(InspectorRuleDraft&, std::optional<std::string>&)>& change);
  void refreshOperations();
  InspectorRuleDraft::Operation* operation(const QString& key);

  QPointer<InspectorRuleEditorEnvironment> environment_;
  InspectorRuleEditorTarget target_;
  SaveAction save_;
  InspectorRuleDraft draft_;
  std::optional<std::string> error_;
  bool loaded_ = false;
  bool done_ = false;
  KeyedMapRows* operations_;
};

}  // namespace corvane
