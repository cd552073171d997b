# The filter's code past its service edge sees typed records only. JSON belongs to the edge, the
# records' codecs and the readers and writers of stored files; this lists every file of filter/
# that speaks JSON and fails, naming it, for one that is none of those.
#
#   cmake -DROOT=<source tree> -P filter/tests/JsonAtTheEdge.cmake

cmake_minimum_required(VERSION 3.25)

# Each file allowed, with why.
set(allowed
  # The service edge: requests decoded, replies and events encoded.
  filter/src/FilterRequestDispatch.cpp
  filter/src/FilterRequestDispatch.hpp
  filter/src/XPCClients.cpp
  filter/include/corvane/filter/XPCClients.hpp
  # The stand-in host's control socket, the test build's other edge: its requests decoded.
  filter/main/StandIn.cpp
  # Codecs of records.
  filter/inspector/authority/src/CertificateProfile.cpp
  filter/inspector/authority/include/corvane/filter/inspector/authority/CertificateProfile.hpp
  # Stored files: settings, rules, organisation rules and inbound blocks; the run marker and
  # crash records; the Inspector's authority record; the content-filter configuration.
  filter/src/FlowGateStoredFiles.cpp
  filter/src/Watchdog.cpp
  filter/inspector/authority/src/AuthorityRecordStore.cpp
  filter/inspector/authority/include/corvane/filter/inspector/authority/AuthorityRecordStore.hpp
  filter/src/ContentFilterWatch.cpp
  # A stored file of another program's: the DNS helper's state, read for its destinations.
  filter/src/DNSHelperDestinations.cpp
)

if(NOT ROOT)
  message(FATAL_ERROR "JsonAtTheEdge: ROOT must name the source tree.")
endif()
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
  "${ROOT}/filter/src/*.cpp" "${ROOT}/filter/src/*.hpp"
  "${ROOT}/filter/include/*.hpp" "${ROOT}/filter/inspector/*.cpp" "${ROOT}/filter/inspector/*.hpp"
  "${ROOT}/filter/main/*.cpp" "${ROOT}/filter/main/*.hpp")
# The Inspector's libraries are checked as the daemon's own code is; their tests, like the daemon's, are not.
list(FILTER sources EXCLUDE REGEX "^filter/inspector/[^/]+/tests/")
set(offending "")
foreach(source IN LISTS sources)
  file(STRINGS "${ROOT}/${source}" hits REGEX "json::|nlohmann|platform/Json\\.hpp")
  if(hits AND NOT source IN_LIST allowed)
    list(APPEND offending "${source}")
  endif()
endforeach()
if(offending)
  list(JOIN offending "\n  " listed)
  message(FATAL_ERROR "These files of the filter speak JSON past its service edge:\n  ${listed}\n"
    "Decode the request at the edge (FilterRequestDispatch, FilterCall) and pass the typed record on; if the file "
    "reads or writes a stored file or is a record's codec, add it to the list in JsonAtTheEdge.cmake.")
endif()
list(LENGTH sources count)
message(STATUS "JsonAtTheEdge: ${count} files of the filter checked.")
