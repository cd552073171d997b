#pragma once
// What every libcurl transfer of ours sets up the same way: the library initialised once per
// process, and TLS verified (peer and host name) against the system's authorities or a PEM file
// given instead, for tests and private mirrors.

#include <curl/curl.h>

#include <filesystem>
#include <optional>

namespace corvane {

// Initialises libcurl on the first call; any thread.
void curlGlobalInit();

void verifyTls(CURL* handle, const std::optional<std::filesystem::path>& certificateAuthorities);

}  // namespace corvane
