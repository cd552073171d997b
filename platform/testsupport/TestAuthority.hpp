#pragma once
// A test certificate authority of the test's own and a certificate for 127.0.0.1 that it signed,
// made with the openssl tool in the test's folder, for HTTPS servers on loopback.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane::testing {

struct TestAuthority {
  explicit TestAuthority(const std::filesystem::path& folder)
      : ca(folder / "ca.pem"), leaf(folder / "leaf.pem"), key(folder / "leaf.key") {
    std::filesystem::create_directories(folder);
    const std::filesystem::path caKey = folder / "ca.key";
    const std::filesystem::path request = folder / "leaf.csr";
    const std::filesystem::path extensions = folder / "leaf.ext";
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\n";
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", caKey.string(),
         "-out", ca.string(), "-days", "2", "-subj", "/CN=Corvane Test Authority"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key.string(), "-out",
         request.string(), "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", request.string(), "-CA", ca.string(), "-CAkey", caKey.string(), "-CAcreateserial",
         "-out", leaf.string(), "-days", "2", "-extfile", extensions.string()},
    };
    for (const auto& step : steps) {
      auto ran = Subprocess::run("/usr/bin/openssl", step);
      if (!ran || !ran->succeeded()) ADD_FAILURE() << "openssl " << step[0] << " failed";
    }
  }
  std::filesystem::path ca;
  std::filesystem::path leaf;
  std::filesystem::path key;
};

}  // namespace corvane::testing
