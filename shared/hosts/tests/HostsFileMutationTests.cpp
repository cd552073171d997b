// The hosts file's reader against many mangled files (byte changes, cuts, repeats of a realistic
// seed), with the promises a fuzzer would hold it to: nothing throws, the block it read can be
// written back, and what it writes reads back to the same block and settles. The fuzz targets' clang cannot
// build std::expected, which the editing uses, so this runs in the ordinary test run instead.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MangledInput.hpp"
#include "corvane/shared/hosts/HostsFile.hpp"

namespace corvane {
namespace {

const std::string seed =
    "127.0.0.1\tlocalhost\n127.0.1.1\tworkstation.home.arpa workstation\n::1 localhost ip6-localhost "
    "ip6-loopback\r\nff02::1 ip6-allnodes\n# 10.0.0.9 old-nas  # retired\n# added by docker desktop\n"
    "192.168.65.2 host.docker.internal\n# end of section\n# >>> Corvane managed block, edit in Corvane\n"
    "0.0.0.0\tads.example tracker.example  # Corvane\n# 0.0.0.0\tmetrics.example\n"
    "# <<< Corvane managed block\nfe80::1%eth0 router.lan\n10.0.0.2 nas nas.lan # the NAS\n";

TEST(HostsFileMutationTest, MangledFilesNeverThrowAndWhatIsWrittenReadsBackTheSame) {
  std::mt19937 random(20261228);
  const std::string alphabet = "# \t\r\n.:%0123456789abcdefxyz-<>\x7f\xc3\xa9\xff";
  for (int round = 0; round < 20000; ++round) {
    const std::string text = testing::mangled(seed, random, {alphabet, 6, 16, 48});
    HostsFile file;
    ASSERT_NO_THROW(file = HostsFile::parse(text)) << text;
    // What the block holds passed the entry check, so writing it back is never refused.
    auto written = file.applying(file.managed, {});
    ASSERT_TRUE(written.has_value()) << text;
    const std::string out = written->render();
    const HostsFile again = HostsFile::parse(out);
    EXPECT_EQ(again.managed, file.managed) << text;
    // Every other line comes back as it was (a file ending in CR LF reads with one empty last line;
    // a line's own last carriage return, written before its line feed, reads as its line end).
    const auto raws = [](const HostsFile& f) {
      std::vector<std::string> out;
      for (const HostsFile::Line& line : f.lines) {
        out.push_back(line.raw.ends_with('\r') ? line.raw.substr(0, line.raw.size() - 1) : line.raw);
      }
      if (!out.empty() && out.back().empty()) out.pop_back();
      return out;
    };
    EXPECT_EQ(raws(again), raws(*written)) << text;
    // Written again, the file settles: a line that ended in two carriage returns keeps one the
    // first time (the other was its line end), and from then on a write changes nothing.
    const std::string second = again.applying(again.managed, {}).value().render();
    const HostsFile third = HostsFile::parse(second);
    EXPECT_EQ(third.applying(third.managed, {}).value().render(), second) << text;
  }
}

}  // namespace
}  // namespace corvane
