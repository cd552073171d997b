#pragma once
// The Body tab over the draft's body: the kind (each kind's content kept when another is picked;
// JSON and Raw share the text), the code editors' texts, the raw content type, the form fields,
// the multipart parts and the GraphQL query and variables; a GraphQL request shows only the
// query and variables. The JSON status and whether "Pretty" can be pressed are worked out once
// typing pauses (`recheckDelay`; `flush` in tests), so a key press in a body of megabytes never
// waits for a parse.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <memory>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composereditor/BodyChecks.hpp"
#include "corvane/app/inspector/composereditor/MultipartTableModel.hpp"
#include "corvane/app/inspector/composerkit/FilePicker.hpp"
#include "corvane/app/inspector/composerkit/PairTableModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class ComposerBodyEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the request editor's model.")
 public:
  // What fills the area under the header row.
  enum class Editor { None, Code, Form, Multipart, GraphQL };
  Q_ENUM(Editor)

 private:
  Q_PROPERTY(QString kindTitle READ kindTitle CONSTANT)
  Q_PROPERTY(QVariantList kindChoices READ kindChoices CONSTANT)
  Q_PROPERTY(int kindIndex READ kindIndex NOTIFY changed)
  Q_PROPERTY(bool showsHeader READ showsHeader NOTIFY changed)
  Q_PROPERTY(bool showsContentType READ showsContentType NOTIFY changed)
  Q_PROPERTY(bool showsJsonTools READ showsJsonTools NOTIFY changed)
  Q_PROPERTY(Editor editor READ editor NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(QString rawContentType READ rawContentType NOTIFY changed)
  Q_PROPERTY(QString contentTypePlaceholder READ contentTypePlaceholder CONSTANT)
  Q_PROPERTY(QString noBodyLine READ noBodyLine CONSTANT)
  // Whether the JSON status shows (not for an empty body), its text, and its ink: Success for
  // valid JSON, Red for a problem.
  Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY statusChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
  Q_PROPERTY(corvane::tones::Tone statusInk READ statusInk NOTIFY statusChanged)
  Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY statusChanged)
  Q_PROPERTY(bool prettyEnabled READ prettyEnabled NOTIFY statusChanged)
  Q_PROPERTY(QString prettyTitle READ prettyTitle CONSTANT)
  Q_PROPERTY(QString queryTitle READ queryTitle CONSTANT)
  Q_PROPERTY(QString variablesTitle READ variablesTitle CONSTANT)
  Q_PROPERTY(QString graphQLQuery READ graphQLQuery NOTIFY changed)
  Q_PROPERTY(QString graphQLVariables READ graphQLVariables NOTIFY changed)
  Q_PROPERTY(bool variablesInvalid READ variablesInvalid NOTIFY changed)
  Q_PROPERTY(QString variablesProblem READ variablesProblem CONSTANT)
  Q_PROPERTY(PairTableModel* form READ form CONSTANT)
  Q_PROPERTY(MultipartTableModel* parts READ parts CONSTANT)

 public:
  static constexpr int recheckDelay = 120;  // milliseconds

  ComposerBodyEditorModel(ComposerStore* store, FilePickerPtr picker, QObject* parent = nullptr);

  QString kindTitle() const { return QStringLiteral("Body"); }
  QVariantList kindChoices() const;
  int kindIndex() const { return static_cast<int>(body().kind); }
  bool isGraphQL() const { return store_ && store_->draft().kind == ComposerRequestKind::graphql; }
  bool showsHeader() const { return !isGraphQL(); }
  bool showsContentType() const { return !isGraphQL() && body().kind == ComposerBodyKind::raw; }
  bool showsJsonTools() const { return !isGraphQL() && body().kind == ComposerBodyKind::json; }
  Editor editor() const;
  QString text() const { return QString::fromStdString(body().text); }
  QString rawContentType() const { return QString::fromStdString(body().rawContentType); }
  QString contentTypePlaceholder() const { return QStringLiteral("Content-Type"); }
  QString noBodyLine() const { return QStringLiteral("No body."); }
  bool showsStatus() const { return status_.kind != JsonStatus::Kind::hidden; }
  QString statusText() const { return QString::fromStdString(status_.text); }
  Tone statusInk() const { return status_.kind == JsonStatus::Kind::problem ? Tone::Red : Tone::Success; }
  QString statusSymbol() const {
    return status_.kind == JsonStatus::Kind::problem ? QStringLiteral("xmark.circle")
                                                     : QStringLiteral("checkmark.circle");
  }
  bool prettyEnabled() const { return prettyEnabled_; }
  QString prettyTitle() const { return QStringLiteral("Pretty"); }
  QString queryTitle() const { return QStringLiteral("Query"); }
  QString variablesTitle() const { return QStringLiteral("Variables (JSON)"); }
  QString graphQLQuery() const { return QString::fromStdString(body().graphQLQuery); }
  QString graphQLVariables() const { return QString::fromStdString(body().graphQLVariables); }
  bool variablesInvalid() const { return graphQLVariablesInvalid(body().graphQLVariables); }
  QString variablesProblem() const { return QStringLiteral("Not valid JSON"); }
  PairTableModel* form() const { return form_; }
  MultipartTableModel* parts() const { return parts_; }

  Q_INVOKABLE void chooseKind(int index);
  Q_INVOKABLE void setText(const QString& text);
  Q_INVOKABLE void setRawContentType(const QString& text);
  Q_INVOKABLE void setGraphQLQuery(const QString& text);
  Q_INVOKABLE void setGraphQLVariables(const QString& text);
  // The JSON text re-indented; nothing when it has no pretty form.
  Q_INVOKABLE void pretty();

  // The pending JSON status now (tests, screens).
  void flush();

 Q_SIGNALS:
  void changed();
  void textChanged();
  void statusChanged();

 private:
  const ComposerBody& body() const;
  void refresh();
  void recheck();

  struct Shown {
    ComposerRequestKind kind = ComposerRequestKind::http;
    ComposerBodyKind bodyKind = ComposerBodyKind::none;
    std::string rawContentType;
    std::string graphQLQuery;
    std::string graphQLVariables;
    bool operator==(const Shown&) const = default;
  };
  Shown shownNow() const;

  QPointer<ComposerStore> store_;
  PairTableModel* form_ = nullptr;
  MultipartTableModel* parts_ = nullptr;
  Shown shown_;
  std::string shownText_;
  QTimer recheckTimer_;
  JsonStatus status_;
  bool prettyEnabled_ = false;
  // A text the editor typed is being written: the view needs no copy back.
  bool editing_ = false;
};

}  // namespace corvane
