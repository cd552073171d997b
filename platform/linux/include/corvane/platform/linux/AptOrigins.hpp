#pragma once
// Where apt says an installed package came from: the sources that list the installed version,
// read through libapt-pkg from apt's own configuration, lists and dpkg's status.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct AptOrigin {
  enum class Kind {
    // A source apt checked the signature of, whose release names Debian as its origin.
    debianArchive,
    // Another source apt checked the signature of.
    signedRepository,
    // A source apt takes on trust ("trusted=yes") or could not check.
    unsignedRepository,
    // Installed, but no source lists the installed version: it came from a package file.
    notListed,
  };
  Kind kind = Kind::notListed;
  // The release's origin or label ("Debian", "mozilla"), else the source's host; empty for notListed.
  std::string name;
  // The archive, component and host ("bookworm-security/main, deb.debian.org"); may be empty.
  std::string detail;

  bool operator==(const AptOrigin&) const = default;
};

class AptOrigins {
 public:
  // `root` empty: this machine's apt and dpkg. Otherwise a folder laid out like "/" (etc/apt,
  // var/lib/apt/lists, var/lib/dpkg/status), with none of the machine's own configuration read.
  explicit AptOrigins(std::filesystem::path root = {});

  // The origin of the installed version of `package` ("curl", "libssl3:amd64"); none when it is
  // not installed or apt's records cannot be read. Blocking (the first call reads every list);
  // safe from any thread, calls are served one at a time.
  std::optional<AptOrigin> originOfInstalled(std::string_view package) const;
  // The best source that lists some version of `package` ("corvane"), installed or not; none when
  // no source offers it or apt's records cannot be read. Blocking, as above.
  std::optional<AptOrigin> sourceOffering(std::string_view package) const;

 private:
  std::filesystem::path root_;
};

}  // namespace corvane
