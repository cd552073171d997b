#pragma once
// The Connections section: the simple list or the geek table after the interface mode. Switching the
// mode makes the other presentation anew, so only the search, the pending verdict and the stored
// column choices outlive it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <memory>

#include "corvane/app/connections/GeekConnectionsModel.hpp"
#include "corvane/app/connections/SimpleConnectionsModel.hpp"

namespace corvane {

class ConnectionsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the main window.")
  Q_PROPERTY(bool geek READ geek NOTIFY modeChanged)
  Q_PROPERTY(corvane::GeekConnectionsModel* geekConnections READ geekConnections NOTIFY modeChanged)
  Q_PROPERTY(corvane::SimpleConnectionsModel* simpleConnections READ simpleConnections NOTIFY modeChanged)

 public:
  explicit ConnectionsViewModel(ConnectionsEnvironment* environment, QObject* parent = nullptr);
  ~ConnectionsViewModel() override;

  bool geek() const { return geek_ != nullptr; }
  GeekConnectionsModel* geekConnections() const { return geek_.get(); }
  SimpleConnectionsModel* simpleConnections() const { return simple_.get(); }

 Q_SIGNALS:
  void modeChanged();

 private:
  void rebuild();

  QPointer<ConnectionsEnvironment> environment_;
  std::unique_ptr<GeekConnectionsModel> geek_;
  std::unique_ptr<SimpleConnectionsModel> simple_;
};

}  // namespace corvane
