#include "corvane/app/connections/ConnectionsViewModel.hpp"

namespace corvane {

ConnectionsViewModel::ConnectionsViewModel(ConnectionsEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
  connect(environment, &ConnectionsEnvironment::modeChanged, this, [this] {
    if (environment_ && environment_->isGeekMode() != geek()) rebuild();
  });
  rebuild();
}

ConnectionsViewModel::~ConnectionsViewModel() = default;

void ConnectionsViewModel::rebuild() {
  // The view lets go of the old presentation before it is deleted.
  std::unique_ptr<GeekConnectionsModel> oldGeek = std::move(geek_);
  std::unique_ptr<SimpleConnectionsModel> oldSimple = std::move(simple_);
  if (environment_->isGeekMode()) {
    geek_ = std::make_unique<GeekConnectionsModel>(*environment_);
  } else {
    simple_ = std::make_unique<SimpleConnectionsModel>(*environment_);
  }
  Q_EMIT modeChanged();
  if (oldGeek) oldGeek.release()->deleteLater();
  if (oldSimple) oldSimple.release()->deleteLater();
}

}  // namespace corvane
