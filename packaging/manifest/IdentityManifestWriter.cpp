// corvane-identity-manifest: writes the identity manifest of an installed tree, the file the
// filter reads to recognise the product's own programs. Run by the install step over the staged
// files (after stripping), so each entry carries the digest of exactly the file that ships.
//
//   corvane-identity-manifest --root DIR --output FILE IDENTIFIER=/installed/path ...
//
// DIR is the staging root (DESTDIR; "/" for a direct install); each path is where the program
// lives once installed and is read below DIR. Every identifier must be one of the product's
// own; each entry gets the product's team. The output is written atomically with mode 0644 and
// is read back with the filter's own parser before the tool reports success.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/IdentityManifest.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/records/ProgramClasses.hpp"

namespace {

using namespace corvane;

int fail(const std::string& sentence) {
  std::fprintf(stderr, "corvane-identity-manifest: %s\n", sentence.c_str());
  return 1;
}

// The signing identifiers the product's install may hand out.
const std::set<std::string_view>& productIdentifiers() {
  static const std::set<std::string_view> identifiers{
      applicationSigningIdentifier, cliSigningIdentifier,        filterSigningIdentifier,
      "quillot.corvane.guard",      "quillot.corvane.dnshelper", "quillot.corvane.throttle",
  };
  return identifiers;
}

std::optional<std::string> digestOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  Sha256 hash;
  std::vector<char> chunk(1 << 16);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::streamsize got = in.gcount();
    if (got > 0) hash.update(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
  }
  if (in.bad()) return std::nullopt;
  const Sha256Digest digest = hash.finish();
  return hexLower(digest);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root;
  std::filesystem::path output;
  std::vector<std::pair<std::string, std::string>> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if ((argument == "--root" || argument == "--output") && i + 1 < argc) {
      (argument == "--root" ? root : output) = argv[++i];
      continue;
    }
    const std::size_t equals = argument.find('=');
    if (argument.starts_with("-") || equals == std::string_view::npos) {
      return fail("usage: corvane-identity-manifest --root DIR --output FILE IDENTIFIER=/installed/path ...");
    }
    programs.emplace_back(std::string(argument.substr(0, equals)), std::string(argument.substr(equals + 1)));
  }
  if (root.empty() || output.empty() || programs.empty()) {
    return fail("usage: corvane-identity-manifest --root DIR --output FILE IDENTIFIER=/installed/path ...");
  }

  std::vector<IdentityManifestEntry> entries;
  for (const auto& [identifier, path] : programs) {
    if (!productIdentifiers().contains(identifier)) {
      return fail("\"" + identifier + "\" is not one of the product's signing identifiers.");
    }
    if (path.empty() || path.front() != '/') return fail("\"" + path + "\" is not an absolute installed path.");
    const std::filesystem::path staged = root / std::filesystem::path(path).relative_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(staged, error))) {
      return fail("The installed program " + staged.string() + " is missing or not a regular file.");
    }
    const std::optional<std::string> digest = digestOf(staged);
    if (!digest) return fail("The installed program " + staged.string() + " could not be read.");
    entries.push_back({std::filesystem::path(path).lexically_normal().string(), digest, identifier,
                       std::string(productTeamIdentifier), false});
  }

  const std::string text =
      json::writePretty(json::writeRecords(entries, json::DateForm::referenceSeconds), false) + "\n";
  // What the filter would make of it: a file it refuses would leave the product unrecognised.
  const auto reread = parseIdentityManifest(text);
  if (!reread || *reread != entries) {
    return fail("The manifest does not read back as written" +
                (reread ? std::string(".") : ": " + reread.error().message));
  }
  if (auto made = createDirectories(output.parent_path(), 0755); !made) return fail(made.error().message);
  if (auto written = writeFileAtomically(output, text, 0644); !written) return fail(written.error().message);
  return 0;
}
