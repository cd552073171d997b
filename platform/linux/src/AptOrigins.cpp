#include "corvane/platform/linux/AptOrigins.hpp"

#include <apt-pkg/cachefile.h>
#include <apt-pkg/configuration.h>
#include <apt-pkg/error.h>
#include <apt-pkg/indexfile.h>
#include <apt-pkg/init.h>
#include <apt-pkg/metaindex.h>
#include <apt-pkg/pkgcache.h>
#include <apt-pkg/pkgsystem.h>
#include <apt-pkg/sourcelist.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace corvane {
namespace {

// libapt keeps its configuration in one global, so one cache is open at a time for the process,
// opened again when another root is asked for or apt's records changed.
struct OpenCache {
  std::mutex mutex;
  std::filesystem::path root;
  std::string stamp;
  std::unique_ptr<pkgCacheFile> file;
  bool failed = false;
};

OpenCache& openCache() {
  // Kept for the process's life, as libapt's own globals are.
  static OpenCache* cache = new OpenCache();
  return *cache;
}

std::filesystem::path under(const std::filesystem::path& root, const char* path) {
  return root.empty() ? std::filesystem::path(path) : root / (path + 1);
}

std::string stampOf(const std::filesystem::path& root) {
  std::string stamp;
  for (const char* path :
       {"/var/lib/dpkg/status", "/var/lib/apt/lists", "/etc/apt/sources.list", "/etc/apt/sources.list.d"}) {
    struct ::stat info {};
    if (::stat(under(root, path).c_str(), &info) == 0) {
      stamp += std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ";";
    }
    stamp += "|";
  }
  return stamp;
}

bool reopen(OpenCache& cache, const std::filesystem::path& root) {
  cache.file.reset();
  delete _config;
  _config = new Configuration;
  if (!root.empty()) {
    _config->Set("Dir", root.string());
    _config->Set("Dir::State::status", under(root, "/var/lib/dpkg/status").string());
  }
  bool ok = pkgInitConfig(*_config);
  // Built in memory only: reading apt's records never writes apt's caches.
  _config->Set("Dir::Cache::pkgcache", "");
  _config->Set("Dir::Cache::srcpkgcache", "");
  _config->Set("Debug::NoLocking", "true");
  ok = ok && pkgInitSystem(*_config, _system);
  if (ok) {
    auto file = std::make_unique<pkgCacheFile>();
    if (file->Open(nullptr, false) && file->GetPkgCache() != nullptr && file->GetSourceList() != nullptr) {
      cache.file = std::move(file);
    }
  }
  _error->Discard();
  cache.root = root;
  cache.failed = cache.file == nullptr;
  return !cache.failed;
}

const char* orEmpty(const char* text) { return text == nullptr ? "" : text; }

metaIndex* releaseHolding(pkgSourceList& list, pkgIndexFile* index) {
  for (metaIndex* release : list) {
    std::vector<pkgIndexFile*>* files = release->GetIndexFiles();
    if (files == nullptr) continue;
    for (pkgIndexFile* file : *files) {
      if (file == index) return release;
    }
  }
  return nullptr;
}

// The origin of one listing of a version; none for the status file, which is no source: it
// only says the version is installed.
std::optional<AptOrigin> originOfListing(pkgSourceList& list, pkgCache::VerFileIterator source) {
  pkgCache::PkgFileIterator listed = source.File();
  pkgIndexFile* index = nullptr;
  if (!list.FindIndex(listed, index) || index == nullptr) return std::nullopt;
  const metaIndex* release = releaseHolding(list, index);
  const bool takenOnTrust = release != nullptr && release->GetTrusted() == metaIndex::TRI_YES;
  AptOrigin origin;
  const std::string releaseOrigin = orEmpty(listed.Origin());
  if (takenOnTrust || !index->IsTrusted()) {
    origin.kind = AptOrigin::Kind::unsignedRepository;
  } else if (releaseOrigin == "Debian") {
    origin.kind = AptOrigin::Kind::debianArchive;
  } else {
    origin.kind = AptOrigin::Kind::signedRepository;
  }
  origin.name = !releaseOrigin.empty() ? releaseOrigin : std::string(orEmpty(listed.Label()));
  if (origin.name.empty()) origin.name = orEmpty(listed.Site());
  std::string archive = orEmpty(listed.Archive());
  if (archive.empty()) archive = orEmpty(listed.Codename());
  const std::string component = orEmpty(listed.Component());
  origin.detail = archive + (component.empty() ? "" : "/" + component);
  if (const std::string site = orEmpty(listed.Site()); !site.empty()) {
    origin.detail += (origin.detail.empty() ? "" : ", ") + site;
  }
  return origin;
}

int rank(AptOrigin::Kind kind) {
  switch (kind) {
    case AptOrigin::Kind::debianArchive: return 3;
    case AptOrigin::Kind::signedRepository: return 2;
    case AptOrigin::Kind::unsignedRepository: return 1;
    case AptOrigin::Kind::notListed: return 0;
  }
  return 0;
}

// The cache for `root`, opened again when apt's records changed; null when it cannot be read.
pkgCacheFile* cacheFor(OpenCache& cache, const std::filesystem::path& root) {
  const std::string stamp = stampOf(root);
  if (cache.root != root || cache.stamp != stamp || (!cache.file && !cache.failed)) {
    cache.stamp = stamp;
    reopen(cache, root);
  }
  return cache.file.get();
}

}  // namespace

AptOrigins::AptOrigins(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<AptOrigin> AptOrigins::originOfInstalled(std::string_view package) const {
  OpenCache& cache = openCache();
  std::lock_guard lock(cache.mutex);
  pkgCacheFile* file = cacheFor(cache, root_);
  if (!file) return std::nullopt;
  pkgCache& pkgs = *file->GetPkgCache();
  pkgSourceList& list = *file->GetSourceList();

  std::string name(package), architecture;
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    architecture = name.substr(colon + 1);
    name.resize(colon);
  }
  pkgCache::PkgIterator found = architecture.empty() ? pkgs.FindPkg(name) : pkgs.FindPkg(name, architecture);
  if (found.end() || found.CurrentVer().end()) return std::nullopt;

  std::optional<AptOrigin> best;
  for (pkgCache::VerFileIterator source = found.CurrentVer().FileList(); !source.end(); ++source) {
    std::optional<AptOrigin> origin = originOfListing(list, source);
    if (origin && (!best || rank(origin->kind) > rank(best->kind))) best = std::move(origin);
  }
  _error->Discard();
  if (!best) best = AptOrigin{AptOrigin::Kind::notListed, "", ""};
  return best;
}

std::optional<AptOrigin> AptOrigins::sourceOffering(std::string_view package) const {
  OpenCache& cache = openCache();
  std::lock_guard lock(cache.mutex);
  pkgCacheFile* file = cacheFor(cache, root_);
  if (!file) return std::nullopt;
  pkgCache::GrpIterator group = file->GetPkgCache()->FindGrp(std::string(package));
  std::optional<AptOrigin> best;
  if (!group.end()) {
    for (pkgCache::PkgIterator found = group.PackageList(); !found.end(); found = group.NextPkg(found)) {
      for (pkgCache::VerIterator version = found.VersionList(); !version.end(); ++version) {
        for (pkgCache::VerFileIterator source = version.FileList(); !source.end(); ++source) {
          std::optional<AptOrigin> origin = originOfListing(*file->GetSourceList(), source);
          if (origin && (!best || rank(origin->kind) > rank(best->kind))) best = std::move(origin);
        }
      }
    }
  }
  _error->Discard();
  return best;
}

}  // namespace corvane
