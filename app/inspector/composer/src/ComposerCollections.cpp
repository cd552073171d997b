#include "ComposerCollections.hpp"

#include <algorithm>
#include <utility>

#include "corvane/app/inspector/composer/CollectionExport.hpp"

namespace corvane {
namespace {

const ComposerRequest* requestIn(const ComposerCollection& collection, const Uuid& id) {
  for (const ComposerRequest& request : collection.requests) {
    if (request.id == id) return &request;
  }
  for (const ComposerFolder& folder : collection.folders) {
    for (const ComposerRequest& request : folder.requests) {
      if (request.id == id) return &request;
    }
  }
  return nullptr;
}

bool holds(const std::vector<ComposerRequest>& requests, const Uuid& id) {
  return std::any_of(requests.begin(), requests.end(), [&](const ComposerRequest& r) { return r.id == id; });
}

}  // namespace

ComposerCollection ComposerCollections::myRequests() {
  ComposerCollection first;
  first.name = "My requests";
  return first;
}

void ComposerCollections::load(std::optional<std::vector<ComposerCollection>> collections) {
  if (collections) collections_ = std::move(*collections);
  if (collections_.empty()) collections_.push_back(myRequests());
}

const ComposerCollection* ComposerCollections::holding(const Uuid& requestID) const {
  for (const ComposerCollection& collection : collections_) {
    if (holds(collection.requests, requestID)) return &collection;
    for (const ComposerFolder& folder : collection.folders) {
      if (holds(folder.requests, requestID)) return &collection;
    }
  }
  return nullptr;
}

ComposerCollection* ComposerCollections::holding(const Uuid& requestID) {
  return const_cast<ComposerCollection*>(std::as_const(*this).holding(requestID));
}

const ComposerRequest* ComposerCollections::request(const Uuid& id) const {
  const ComposerCollection* collection = holding(id);
  return collection ? requestIn(*collection, id) : nullptr;
}

std::set<std::string> ComposerCollections::secretRefs() const {
  std::set<std::string> refs;
  for (const ComposerCollection& collection : collections_) {
    for (const ComposerRequest& request : collection.allRequests()) refs.insert(request.auth.secretRef);
  }
  return refs;
}

bool ComposerCollections::replaceSaved(const Uuid& sourceID, const ComposerRequest& request) {
  for (ComposerCollection& collection : collections_) {
    if (holds(collection.allRequests(), sourceID)) {
      collection.replace(request);
      return true;
    }
  }
  return false;
}

void ComposerCollections::append(const ComposerRequest& request, const std::optional<Uuid>& collectionID,
                                 const std::optional<Uuid>& folderID) {
  if (collections_.empty()) collections_.push_back(myRequests());
  auto target = std::find_if(collections_.begin(), collections_.end(),
                             [&](const ComposerCollection& c) { return collectionID && c.id == *collectionID; });
  if (target == collections_.end()) target = collections_.begin();
  auto folder = std::find_if(target->folders.begin(), target->folders.end(),
                             [&](const ComposerFolder& f) { return folderID && f.id == *folderID; });
  (folder == target->folders.end() ? target->requests : folder->requests).push_back(request);
}

void ComposerCollections::add(const std::string& name) {
  ComposerCollection collection;
  collection.name = name;
  collections_.push_back(std::move(collection));
}

std::string ComposerCollections::add(ComposerCollection collection) {
  if (std::any_of(collections_.begin(), collections_.end(),
                  [&](const ComposerCollection& c) { return c.id == collection.id; })) {
    collection.id = Uuid::random();
  }
  std::string name = collection.name;
  collections_.push_back(std::move(collection));
  return name;
}

bool ComposerCollections::update(const ComposerCollection& collection) {
  const auto found = std::find_if(collections_.begin(), collections_.end(),
                                  [&](const ComposerCollection& c) { return c.id == collection.id; });
  if (found == collections_.end()) return false;
  *found = collection;
  return true;
}

bool ComposerCollections::addFolder(const std::string& name, const Uuid& collectionID) {
  const auto found = std::find_if(collections_.begin(), collections_.end(),
                                  [&](const ComposerCollection& c) { return c.id == collectionID; });
  if (found == collections_.end()) return false;
  ComposerFolder folder;
  folder.name = name;
  found->folders.push_back(std::move(folder));
  return true;
}

std::optional<std::set<std::string>> ComposerCollections::removeRequest(const Uuid& id) {
  ComposerCollection* collection = holding(id);
  if (!collection) return std::nullopt;
  std::set<std::string> refs;
  for (const ComposerRequest& request : collection->allRequests()) {
    if (request.id == id) refs.insert(request.auth.secretRef);
  }
  collection->removeRequest(id);
  return refs;
}

ComposerCollections::Removed ComposerCollections::removeCollection(const Uuid& id) {
  Removed removed;
  for (const ComposerCollection& collection : collections_) {
    if (collection.id != id) continue;
    for (const ComposerRequest& request : collection.allRequests()) removed.secretRefs.insert(request.auth.secretRef);
  }
  removed.any = std::erase_if(collections_, [&](const ComposerCollection& c) { return c.id == id; }) > 0;
  if (collections_.empty()) collections_.push_back(myRequests());
  return removed;
}

std::optional<ComposerCollections::Copied> ComposerCollections::duplicate(const Uuid& id) {
  ComposerCollection* collection = holding(id);
  if (!collection) return std::nullopt;
  ComposerRequest copy = *requestIn(*collection, id);
  Copied refs{.sourceRef = copy.auth.secretRef, .copyRef = Uuid::random().text()};
  copy.id = Uuid::random();
  copy.name += " copy";
  copy.auth.secretRef = refs.copyRef;
  auto folder = std::find_if(collection->folders.begin(), collection->folders.end(),
                             [&](const ComposerFolder& f) { return holds(f.requests, id); });
  const bool topLevel = holds(collection->requests, id);
  (topLevel || folder == collection->folders.end() ? collection->requests : folder->requests)
      .push_back(std::move(copy));
  return refs;
}

bool ComposerCollections::rename(const Uuid& id, const std::string& name) {
  ComposerCollection* collection = holding(id);
  if (!collection) return false;
  ComposerRequest renamed = *requestIn(*collection, id);
  renamed.name = name;
  collection->replace(renamed);
  return true;
}

std::expected<std::string, std::string> ComposerCollections::exported(const Uuid& id) const {
  const auto found =
      std::find_if(collections_.begin(), collections_.end(), [&](const ComposerCollection& c) { return c.id == id; });
  if (found == collections_.end()) return std::unexpected(std::string("The collection no longer exists."));
  return CollectionExport{.collection = *found}.encoded();
}

}  // namespace corvane
