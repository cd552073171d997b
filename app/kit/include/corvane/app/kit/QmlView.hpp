#pragma once
// One QML view in a window of its own: a type of a QML module (by module URI and type name) or a
// QML file, made with its initial properties (its `required property` model among them) in a
// given engine. A view whose root is a window (Window, ApplicationWindow) is that window; any
// other item is put into a new QQuickWindow of the item's size (its implicit size when it has
// none). The view tests (ViewHarness), the screenshot command and the program's windows all load
// their QML this way.

#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

namespace corvane {

class QmlView {
 public:
  explicit QmlView(QQmlEngine& engine);
  ~QmlView();
  QmlView(const QmlView&) = delete;
  QmlView& operator=(const QmlView&) = delete;

  // Makes the view; false, with the reasons in errors(), when it cannot be made. A view already
  // made is destroyed first.
  bool loadType(const QString& uri, const QString& typeName, const QVariantMap& properties = {});
  bool loadUrl(const QUrl& url, const QVariantMap& properties = {});
  bool loadData(const QByteArray& qml, const QUrl& url, const QVariantMap& properties = {});

  QObject* root() const { return root_; }
  // The root as an item; none when the root is a window.
  QQuickItem* rootItem() const;
  QQuickWindow* window() const { return window_; }
  QList<QQmlError> errors() const { return errors_; }
  QString errorText() const;

  // Shows the window and waits (at most `milliseconds`) until it is exposed; false when it was not.
  bool show(int milliseconds = 5000);
  // Destroys the view and its window.
  void clear();

 private:
  bool create(QQmlComponent& component, const QVariantMap& properties);

  QQmlEngine& engine_;
  QPointer<QObject> root_;
  QPointer<QQuickWindow> window_;
  bool ownWindow_ = false;
  QList<QQmlError> errors_;
};

}  // namespace corvane
