# Every folder is a static library of its src/ sources and one gtest executable of its tests/.
# Sources are globbed so that adding a file never needs an edit here.

set(CORVANE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# Only our own targets carry CORVANE_WARNINGS, so -Werror never reaches third-party code.
if(CORVANE_WERROR)
  # GCC 12's maybe-uninitialized reports optional records and JSON values of inlined library code
  # that are always set (std::optional<FilterSettings>, answers handed through std::function); it
  # stays a warning.
  list(APPEND CORVANE_WARNINGS -Werror -Wno-error=maybe-uninitialized)
endif()

function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;DIRS" ${ARGN})
  set(dirs src ${ARG_DIRS})
  set(sources "")
  foreach(dir ${dirs})
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# One test executable per folder, labelled with the folder's name (or LABEL). Tests are discovered
# at test time so ctest can run them in parallel, one process each.
function(corvane_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  # Tests drive the platform's stand-ins (manual time, the simulated filter host, ...) and share
  # its test helpers (TempFolder, eventually, the root checks, ...).
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvane_platform_sim corvane_platform_testsupport
    GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(ARG_LABEL)
    set(folder ${ARG_LABEL})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${folder})
  corvane_guarded_program(${name})
endfunction()

# The filter vouches only for programs whose files nobody but their owner may write: a test
# program that connects to it stays so under a umask that lets the group write.
function(corvane_guarded_program name)
  add_custom_command(TARGET ${name} POST_BUILD COMMAND chmod go-w "$<TARGET_FILE:${name}>" VERBATIM)
endfunction()

# The members of one family of cmake/layers.txt, lowest first, into `out`.
set(CORVANE_LAYERS_FILE "${CMAKE_CURRENT_LIST_DIR}/layers.txt")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CORVANE_LAYERS_FILE}")
function(corvane_layer family out)
  file(STRINGS "${CORVANE_LAYERS_FILE}" lines REGEX "^${family} ")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cmake/layers.txt has ${count} lines for ${family}, not one")
  endif()
  string(REGEX REPLACE "^${family} +" "" members "${lines}")
  string(REGEX REPLACE " +" ";" members "${members}")
  set(${out} ${members} PARENT_SCOPE)
endfunction()
