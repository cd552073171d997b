#include "corvane/platform/linux/CurlSetup.hpp"

#include <mutex>

namespace corvane {

void curlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void verifyTls(CURL* handle, const std::optional<std::filesystem::path>& certificateAuthorities) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (certificateAuthorities) curl_easy_setopt(handle, CURLOPT_CAINFO, certificateAuthorities->c_str());
}

}  // namespace corvane
