# The layout document's check (cmake/LayoutDocument.cmake) on made-up trees, layers and documents:
# a document that lists every library and names only folders that exist passes; a library of the
# layers that only the prose mentions, a missing library and a folder that is not there each fail
# with a line naming them; an area's line with a folder or a QML module its name does not say, or
# without the module of an area with QML, fails; and a list of the application's areas alone
# (FAMILY) passes complete and fails with an area missing or one the layers no longer have. Run by
# CTest (layout label):
#
#   cmake -DWORK=<scratch folder> -P cmake/tests/LayoutDocumentTests.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(checker "${CMAKE_CURRENT_LIST_DIR}/../LayoutDocument.cmake" ABSOLUTE)
if(NOT WORK)
  message(FATAL_ERROR "WORK names the scratch folder")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tree/shared/base" "${WORK}/tree/app/low" "${WORK}/tree/app/inspector/high/qml")
file(WRITE "${WORK}/layers.txt" "# Made up.\ncorvane_shared base\ncorvane_app low inspector_high\ncorvane tool\n")

set(failures 0)
# Runs the check on document `name` (its text `text`); `expect` is pass or fail, `pattern` must be
# in its output. Further arguments go to the check (-DFAMILY=...).
function(expect name text expect pattern)
  file(WRITE "${WORK}/${name}.md" "${text}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK}/tree -DLAYERS=${WORK}/layers.txt ${ARGN}
    -DDOC=${WORK}/${name}.md -P "${checker}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(passed FALSE)
  if(status EQUAL 0)
    set(passed TRUE)
  endif()
  set(ok TRUE)
  if((expect STREQUAL "pass") AND NOT passed)
    set(ok FALSE)
  elseif((expect STREQUAL "fail") AND passed)
    set(ok FALSE)
  endif()
  string(FIND "${out}${err}" "${pattern}" at)
  if(at EQUAL -1)
    set(ok FALSE)
  endif()
  if(ok)
    message(STATUS "ok: ${name}")
  else()
    message(SEND_ERROR "${name}: expected to ${expect} with \"${pattern}\", got status ${status}:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

set(lines [=[
# Layout

Prose may name `corvane_nothing` and `no/such/` freely.

- `shared/base/` (`corvane_shared_base`): the base.
- `app/low/` (`corvane_app_low`): the low area, with `include/corvane/app/low/` inside it.
- `app/inspector/high/` (`corvane_app_inspector_high`, `Corvane.Inspector.High`): the high area.
]=])
expect(complete "${lines}- `tool/` and `tool/main/`: `corvane_tool` and its program.\n" fail "names the folder tool/")
file(MAKE_DIRECTORY "${WORK}/tree/tool/main")
expect(complete "${lines}- `tool/` and `tool/main/`: `corvane_tool` and its program.\n" pass
  "4 libraries of the layers listed, 5 folders named, each there, 2 areas' lines with their names")
# A library the layers name, mentioned only in prose, is not listed.
expect(prose-only "${lines}\nAnd `corvane_tool` in prose.\n" fail
  "corvane_tool is in ${WORK}/layers.txt but not listed in ${WORK}/prose-only.md")
# Each problem gets its line: a library left out and a folder moved away.
string(REPLACE "- `app/low/` (`corvane_app_low`): the low area, with `include/corvane/app/low/` inside it.\n" "" no_low "${lines}")
string(REPLACE "app/inspector/high/" "app/high/" moved "${no_low}")
expect(two-problems "${moved}- `tool/`: `corvane_tool`.\n" fail
  "corvane_app_low is in ${WORK}/layers.txt but not listed")
expect(two-problems "${moved}- `tool/`: `corvane_tool`.\n" fail "names the folder app/high/, which does not exist")
# An area's line says its name: its folder, and its QML module in one casing when it has one.
set(tool_line "- `tool/`: `corvane_tool`.\n")
file(MAKE_DIRECTORY "${WORK}/tree/app/lower")
string(REPLACE "`app/low/`" "`app/lower/`" elsewhere "${lines}")
expect(elsewhere "${elsewhere}${tool_line}" fail
  "gives corvane_app_low the folder app/lower/, not app/low/ as its name says")
string(REPLACE "`Corvane.Inspector.High`" "`Corvane.InspectorHigh`" casing "${lines}")
expect(module-casing "${casing}${tool_line}" fail
  "gives corvane_app_inspector_high the QML module Corvane.InspectorHigh, not Corvane.Inspector.High as its name says")
string(REPLACE ", `Corvane.Inspector.High`" "" no_module "${lines}")
expect(no-module "${no_module}${tool_line}" fail "does not give the QML module of corvane_app_inspector_high")
# The application's own list: its areas alone, each; another family's library need not be there.
set(areas [=[
# Areas

- `app/low/` (`corvane_app_low`): the low area.
- `app/inspector/high/` (`corvane_app_inspector_high`, `Corvane.Inspector.High`): the high area.
]=])
expect(areas "${areas}" pass "2 libraries of the layers listed, 2 folders named, each there, 2 areas' lines"
  -DFAMILY=corvane_app)
string(REPLACE "- `app/low/` (`corvane_app_low`): the low area.\n" "" areas_short "${areas}")
expect(areas-missing "${areas_short}" fail "corvane_app_low is in ${WORK}/layers.txt but not listed" -DFAMILY=corvane_app)
expect(areas-gone "${areas}- `app/gone/` (`corvane_app_gone`): an area since removed.\n" fail
  "lists corvane_app_gone, which is not in ${WORK}/layers.txt" -DFAMILY=corvane_app)

# An empty layers file proves nothing.
file(WRITE "${WORK}/layers.txt" "# Nothing.\n")
expect(no-layers "${lines}" fail "lists no layers")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layout document checks failed")
endif()
