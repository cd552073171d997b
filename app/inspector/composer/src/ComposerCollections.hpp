#pragma once
// The Composer's collections in memory, in the sidebar's order: finding saved requests and editing
// the list. No files, no secrets and no signals: the store saves "collections.json", announces the
// change and keeps the keyring in step with what each edit hands back. Main thread only, like the
// store; never empty once loaded ("My requests" stands in for the last collection).

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"

namespace corvane {

class ComposerCollections {
 public:
  // The collection a first start shows, written by the first collection change.
  static ComposerCollection myRequests();

  const std::vector<ComposerCollection>& all() const { return collections_; }
  // The collections of the file, when it gave a list (else those there are stay); "My requests"
  // when none is left.
  void load(std::optional<std::vector<ComposerCollection>> collections);

  // The first collection holding a saved request of `requestID` (collections in order).
  const ComposerCollection* holding(const Uuid& requestID) const;
  ComposerCollection* holding(const Uuid& requestID);
  // The first saved request of the id (top-level requests before folders').
  const ComposerRequest* request(const Uuid& id) const;
  // The secret reference of every saved request.
  std::set<std::string> secretRefs() const;

  // `request` in place of the saved request of `sourceID`, in the first collection holding it;
  // false, and nothing changed, when none does.
  bool replaceSaved(const Uuid& sourceID, const ComposerRequest& request);
  // Appended to the collection of `collectionID` (the first when none matches), or to its folder of
  // `folderID`.
  void append(const ComposerRequest& request, const std::optional<Uuid>& collectionID,
              const std::optional<Uuid>& folderID);
  // A new empty collection of the name, last.
  void add(const std::string& name);
  // Appended, under a fresh id when its own is taken; its name.
  std::string add(ComposerCollection collection);
  // Replaces the collection of the same id whole; false for an unknown id.
  bool update(const ComposerCollection& collection);
  bool addFolder(const std::string& name, const Uuid& collectionID);
  // The secret references of the requests removed; none when no collection holds the id.
  std::optional<std::set<std::string>> removeRequest(const Uuid& id);
  struct Removed {
    bool any = false;
    std::set<std::string> secretRefs;
  };
  // Removes every collection of the id, with its folders.
  Removed removeCollection(const Uuid& id);
  // Appends a copy named "… copy", under a fresh id and secret reference, at the end of the
  // source's folder (or of the top level); the source's secret reference and the copy's.
  struct Copied {
    std::string sourceRef;
    std::string copyRef;
  };
  std::optional<Copied> duplicate(const Uuid& id);
  bool rename(const Uuid& id, const std::string& name);
  // The collection file's bytes; an error sentence when no collection has the id.
  std::expected<std::string, std::string> exported(const Uuid& id) const;

 private:
  std::vector<ComposerCollection> collections_;
};

}  // namespace corvane
