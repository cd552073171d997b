# One area of the application, in its folder, made by its own CMakeLists.txt:
#
#   corvane_app_area(<area> [LINKS <area>...] [LIBS <target>...] [TEST_LIBS <target>...])
#
# The area's one name says each of its places, an underscore a folder: the area inspector_detail is
# the folder app/inspector/detail/, the library corvane_app_inspector_detail, the headers under
# corvane/app/inspector/detail/, the tests app_inspector_detail_tests and the QML module
# Corvane.Inspector.Detail (each folder's name capitalised). The traffic widget's area, widget, is
# the folder widget/ at the top of the tree. An area called from another folder stops the build.
#
# - corvane_app_<area>: a static library of src/*.cpp, with include/ public (headers under
#   corvane/app/<area's folder>/) and moc run over every header. It links Qt6::Core, the LINKS areas
#   (each must be declared before it in cmake/layers.txt, so it is made already) and LIBS (shared
#   groups, the platform's libraries it uses and other targets), all public. No platform library
#   comes by default: an area names corvane_platform_contracts and corvane_platform_helpers for what
#   it uses of them, and corvane_platform_linux only where it uses one of this machine's
#   implementations (UserDefaults, Paths, ...).
# - app_<area>_tests: one gtest executable of tests/*.cpp, linked with the area and the
#   application's test support, labelled app-<area>.
# - When qml/ exists: the QML module Corvane.<Area> (Corvane.Prompts, Corvane.Inspector.Detail) on
#   the same library, holding every qml/*.qml file as a type named after the file, under the
#   resource prefix /qt/qml, with the static plugin corvane_app_<area>plugin; it depends on the
#   modules of the areas below (Corvane.Kit), so its QML may import them. An engine finds it once
#   its import path has qrc:/qt/qml (Qt 6.4 does not add it by itself), in a program that imports
#   the plugins (corvane_app_import_qml); the area's tests do. So a view needs no CMake of its own:
#   its QML file goes in qml/, its model in src/.
function(corvane_app_area area)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LINKS;LIBS;TEST_LIBS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "corvane_app_area(${area}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(target corvane_app_${area})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(area STREQUAL "widget")
    set(expected "${PROJECT_SOURCE_DIR}/widget")
  else()
    corvane_app_area_folder(${area} folder)
    set(expected "${PROJECT_SOURCE_DIR}/app/${folder}")
  endif()
  if(NOT dir STREQUAL expected)
    file(RELATIVE_PATH here "${PROJECT_SOURCE_DIR}" "${dir}")
    file(RELATIVE_PATH there "${PROJECT_SOURCE_DIR}" "${expected}")
    message(FATAL_ERROR "The area ${area} is made in ${here}/; its name says ${there}/")
  endif()

  set(links Qt6::Core)
  foreach(below ${ARG_LINKS})
    if(NOT TARGET corvane_app_${below})
      message(FATAL_ERROR "The area ${area} links ${below}, which is not an area below it in cmake/layers.txt")
    endif()
    list(APPEND links corvane_app_${below})
  endforeach()
  list(APPEND links ${ARG_LIBS})

  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/include/*.hpp")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/src/*.cpp")
  add_library(${target} STATIC ${headers} ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  if(IS_DIRECTORY "${dir}/include")
    target_include_directories(${target} PUBLIC "${dir}/include")
  endif()
  target_compile_options(${target} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${links})
  # No `signals`, `slots`, `emit`, `forever` or `foreach` macros: Q_SIGNALS, Q_SLOTS and Q_EMIT
  # instead, and RuleScope::forever in the shared records stays a name.
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)

  # The QML modules of this area and of the areas it links, for the programs that show them.
  set(qml_modules "")
  foreach(below ${ARG_LINKS})
    get_target_property(below_modules corvane_app_${below} CORVANE_QML_MODULES)
    if(below_modules)
      list(APPEND qml_modules ${below_modules})
    endif()
  endforeach()
  if(IS_DIRECTORY "${dir}/qml")
    corvane_app_area_uri(${area} uri)
    corvane_app_qml_module(${target} ${uri} "${dir}" "${qml_modules}")
    list(APPEND qml_modules ${target})
  endif()
  list(REMOVE_DUPLICATES qml_modules)
  set_target_properties(${target} PROPERTIES CORVANE_QML_MODULES "${qml_modules}")

  file(GLOB tests CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(tests)
    set(name app_${area}_tests)
    add_executable(${name} ${tests})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
    target_include_directories(${name} PRIVATE "${dir}/tests")
    target_link_libraries(${name} PRIVATE ${target} corvane_app_testsupport ${ARG_TEST_LIBS})
    target_compile_definitions(${name} PRIVATE CORVANE_TEST_DATA_DIR="${dir}/tests/data")
    corvane_app_import_qml(${name} ${target})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS app-${area} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# The folder of `area` under app/, into `out`: its name with each underscore a folder
# (inspector_detail: inspector/detail).
function(corvane_app_area_folder area out)
  string(REPLACE "_" "/" folder "${area}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The QML module of `area`, into `out`: Corvane. and each of its folders' names capitalised, joined
# by dots (prompts: Corvane.Prompts; inspector_detail: Corvane.Inspector.Detail).
function(corvane_app_area_uri area out)
  string(REPLACE "_" ";" words "${area}")
  set(uri "Corvane")
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(APPEND uri ".${first}${rest}")
  endforeach()
  set(${out} "${uri}" PARENT_SCOPE)
endfunction()

# Makes `target` the QML module `uri` of every qml/*.qml file under `dir` (each a type named after
# its file, under the resource prefix /qt/qml, with the static plugin <target>plugin), which may
# import the modules of the targets in `below_modules`.
function(corvane_app_qml_module target uri dir below_modules)
  file(GLOB qml_files CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/qml/*.qml")
  foreach(file ${qml_files})
    get_filename_component(name "${file}" NAME)
    set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
  endforeach()
  set(dependencies "")
  foreach(module ${below_modules})
    get_target_property(below_uri ${module} QT_QML_MODULE_URI)
    list(APPEND dependencies ${below_uri})
  endforeach()
  qt_add_qml_module(${target} URI ${uri} VERSION 1.0 RESOURCE_PREFIX /qt/qml
    PLUGIN_TARGET ${target}plugin QML_FILES ${qml_files} DEPENDENCIES ${dependencies})
endfunction()

# Links `executable` with the QML plugins of `area_target` and of the areas below it, and imports
# them (Q_IMPORT_QML_PLUGIN in a generated source), so that its engines find those modules.
function(corvane_app_import_qml executable area_target)
  get_target_property(modules ${area_target} CORVANE_QML_MODULES)
  if(NOT modules)
    return()
  endif()
  set(text "// Generated by corvane_app_import_qml (app/AppArea.cmake).\n#include <QtQml/qqmlextensionplugin.h>\n")
  foreach(module ${modules})
    get_target_property(plugin ${module} QT_QML_MODULE_PLUGIN_TARGET)
    get_target_property(class ${module} QT_QML_MODULE_CLASS_NAME)
    target_link_libraries(${executable} PRIVATE ${plugin})
    string(APPEND text "Q_IMPORT_QML_PLUGIN(${class})\n")
  endforeach()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${executable}_qml_plugins.cpp")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}")
  target_sources(${executable} PRIVATE "${file}")
  target_link_libraries(${executable} PRIVATE Qt6::Qml)
endfunction()
