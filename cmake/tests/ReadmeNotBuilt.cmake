# The README's "Not built yet" section names nothing the tree has built: each phrase below may stand
# there only while the file that builds it is missing. Run by CTest (layout label):
#
#   cmake -DROOT=<source folder> -P cmake/tests/ReadmeNotBuilt.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT names the source folder")
endif()
file(READ "${ROOT}/README.md" readme)
string(FIND "${readme}" "## Not built yet" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no \"Not built yet\" section")
endif()
string(SUBSTRING "${readme}" ${start} -1 section)
string(SUBSTRING "${section}" 3 -1 rest)
string(FIND "${rest}" "\n## " next)
if(NOT next EQUAL -1)
  math(EXPR cut "${next} + 3")
  string(SUBSTRING "${section}" 0 ${cut} section)
endif()
# Lines lose their breaks, so a phrase split over two lines is still found.
string(REPLACE "\n" " " section "${section}")

# phrase|the file that builds it
set(built
  "Processes section|app/guard/qml/ProcessGuardSectionView.qml"
  "no views of its own|app/modules/src/VPNKillSwitchPanel.cpp"
  "no network monitor|app/modules/src/WifiNetworkMonitor.cpp"
  "camera and microphone monitors|app/devices/src/CameraMonitor.cpp"
  "Bonjour names|app/lan/src/AvahiBonjour.cpp"
  "local-network diagram|app/map/src/LANStageModel.cpp"
  "Mini Earth|app/map/src/MiniEarthStage.cpp"
  "Composer's editor|app/inspector/composereditor/CMakeLists.txt"
  "Composer's own send|app/inspector/composer/src/CurlComposerTransport.cpp")
set(failures 0)
foreach(pair IN LISTS built)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 phrase)
  list(GET pair 1 file)
  string(FIND "${section}" "${phrase}" at)
  if(NOT at EQUAL -1 AND EXISTS "${ROOT}/${file}")
    message(SEND_ERROR "README.md says \"${phrase}\" is not built, but ${file} builds it")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  message(STATUS "ok: README names nothing built as missing")
endif()
