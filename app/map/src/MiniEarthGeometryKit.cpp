#include "corvane/app/map/MiniEarthGeometryKit.hpp"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Entry = const MiniEarthGeometryKit* (*)();

// Whether the running program is the build's own (as the kernel names its file): only then is the
// build's library the one that goes with it. An installed copy never looks into a build folder,
// which may be anyone's to write.
bool runFromTheBuild() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return false;
  const std::filesystem::path inside = program.lexically_relative(CORVANE_BUILD_TREE);
  return !inside.empty() && *inside.begin() != "..";
}

const MiniEarthGeometryKit* loadKit() {
  // Linked in: the area's tests and benchmarks link the library itself.
  if (void* entry = ::dlsym(RTLD_DEFAULT, miniEarthGeometryKitEntry)) return reinterpret_cast<Entry>(entry)();
  // An installed or set-group-ID run loads code only from where the package put it.
  std::vector<std::filesystem::path> places{CORVANE_INSTALLED_EARTH3D_LIBRARY};
  std::error_code ignored;
  if (::getauxval(AT_SECURE) == 0 && runFromTheBuild() &&
      std::filesystem::exists(CORVANE_BUILT_EARTH3D_LIBRARY, ignored)) {
    places.insert(places.begin(), CORVANE_BUILT_EARTH3D_LIBRARY);
  }
  std::string reasons;
  for (const std::filesystem::path& place : places) {
    void* library = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* problem = library ? nullptr : ::dlerror();
    if (library) {
      if (void* entry = ::dlsym(library, miniEarthGeometryKitEntry)) return reinterpret_cast<Entry>(entry)();
      problem = "it has no kit";
    }
    reasons += "\n  " + place.string() + ": " + (problem ? problem : "");
  }
  std::fprintf(stderr, "Corvane: the Mini Earth's 3D library did not load, so the globe is not drawn:%s\n",
               reasons.c_str());
  return nullptr;
}

}  // namespace

const MiniEarthGeometryKit* miniEarthGeometryKit() {
  static const MiniEarthGeometryKit* const kit = loadKit();
  return kit;
}

}  // namespace corvane
