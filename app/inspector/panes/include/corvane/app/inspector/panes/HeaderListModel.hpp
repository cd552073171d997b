#pragma once
// The header list's model: name and value pairs in their order (repeated names are their own
// lines) under an optional start line, or the empty sentence.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

class HeaderListModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString firstLine READ firstLine NOTIFY changed)
  Q_PROPERTY(bool hasFirstLine READ hasFirstLine NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  // {name, value} per pair.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // Read by the binding that calls styledText, so it is evaluated again on a change.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit HeaderListModel(QObject* parent = nullptr);

  void show(std::vector<HTTPHeader> headers, std::optional<std::string> firstLine, std::string emptyText);

  QString firstLine() const { return firstLine_; }
  bool hasFirstLine() const { return hasFirstLine_; }
  QString emptyText() const { return emptyText_; }
  bool isEmpty() const { return headers_.empty(); }
  int count() const { return static_cast<int>(headers_.size()); }
  QVariantList rows() const;
  int revision() const { return revision_; }
  const std::vector<HTTPHeader>& headers() const { return headers_; }

  // The pairs as one rich text, a line each: the name in `name`, ": " in `separator`, the value in
  // the text's own colour; every captured character escaped.
  Q_INVOKABLE QString styledText(const QColor& name, const QColor& separator) const;
  // "name: value" lines, for the clipboard.
  QString plainText() const;

 Q_SIGNALS:
  void changed();

 private:
  std::vector<HTTPHeader> headers_;
  QString firstLine_;
  bool hasFirstLine_ = false;
  QString emptyText_;
  int revision_ = 0;
};

}  // namespace corvane
