#include "corvane/app/kit/QmlView.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

namespace corvane {
namespace {

constexpr int fallbackWidth = 400;
constexpr int fallbackHeight = 300;

}  // namespace

QmlView::QmlView(QQmlEngine& engine) : engine_(engine) {}

QmlView::~QmlView() { clear(); }

bool QmlView::loadType(const QString& uri, const QString& typeName, const QVariantMap& properties) {
  // Qt 6.4 has no QQmlComponent::loadFromModule: a one-line document of that type stands in. Its
  // root is an instance of the type, so initial and required properties reach the type itself.
  const QByteArray document = "import " + uri.toUtf8() + "\n" + typeName.toUtf8() + " {}\n";
  return loadData(document, QUrl(QStringLiteral("qrc:/corvane/views/%1/%2.qml").arg(uri, typeName)), properties);
}

bool QmlView::loadUrl(const QUrl& url, const QVariantMap& properties) {
  clear();
  QQmlComponent component(&engine_, url, QQmlComponent::PreferSynchronous);
  return create(component, properties);
}

bool QmlView::loadData(const QByteArray& qml, const QUrl& url, const QVariantMap& properties) {
  clear();
  QQmlComponent component(&engine_);
  component.setData(qml, url);
  return create(component, properties);
}

bool QmlView::create(QQmlComponent& component, const QVariantMap& properties) {
  errors_.clear();
  if (component.isLoading()) {
    QDeadlineTimer deadline(5000);
    while (component.isLoading() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }
  if (!component.isReady()) {
    errors_ = component.errors();
    return false;
  }
  QObject* made = component.createWithInitialProperties(properties);
  if (!made) {
    errors_ = component.errors();
    return false;
  }
  QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
  root_ = made;
  if (auto* window = qobject_cast<QQuickWindow*>(made)) {
    window_ = window;
    ownWindow_ = false;
  } else if (auto* item = qobject_cast<QQuickItem*>(made)) {
    auto* window = new QQuickWindow();
    window_ = window;
    ownWindow_ = true;
    item->setParentItem(window->contentItem());
    const bool ownWidth = item->width() > 0;
    const bool ownHeight = item->height() > 0;
    int width = static_cast<int>(ownWidth ? item->width() : item->implicitWidth());
    int height = static_cast<int>(ownHeight ? item->height() : item->implicitHeight());
    if (width <= 0) width = fallbackWidth;
    if (height <= 0) height = fallbackHeight;
    item->setSize(QSizeF(width, height));
    window->resize(width, height);
    // A view without a size of its own keeps following its content, as the windows that host
    // them do: content placed by positioners is measured only after the view is made.
    if (!ownWidth) {
      QObject::connect(item, &QQuickItem::implicitWidthChanged, window, [item, window] {
        const int followed = static_cast<int>(item->implicitWidth());
        if (followed <= 0) return;
        item->setWidth(followed);
        window->resize(followed, window->height());
      });
    }
    if (!ownHeight) {
      QObject::connect(item, &QQuickItem::implicitHeightChanged, window, [item, window] {
        const int followed = static_cast<int>(item->implicitHeight());
        if (followed <= 0) return;
        item->setHeight(followed);
        window->resize(window->width(), followed);
      });
    }
  } else {
    errors_.append(QQmlError());
    errors_.last().setDescription(QStringLiteral("the view's root is neither an item nor a window"));
    delete made;
    return false;
  }
  return true;
}

QQuickItem* QmlView::rootItem() const { return qobject_cast<QQuickItem*>(root_.data()); }

QString QmlView::errorText() const {
  QStringList lines;
  for (const QQmlError& error : errors_) lines.append(error.toString());
  return lines.join(QLatin1Char('\n'));
}

bool QmlView::show(int milliseconds) {
  if (!window_) return false;
  window_->show();
  QDeadlineTimer deadline(milliseconds);
  while (!window_->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  QCoreApplication::processEvents();
  return window_->isExposed();
}

void QmlView::clear() {
  const bool ownWindow = ownWindow_;
  ownWindow_ = false;
  if (root_ && root_ != window_) delete root_.data();
  if (window_) {
    if (ownWindow) {
      delete window_.data();
    } else {
      window_->close();
      delete window_.data();
    }
  }
  root_.clear();
  window_.clear();
}

}  // namespace corvane
