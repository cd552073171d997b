# The layout checker (cmake/TargetGraph.cmake) on made-up graphs written as `cmake --graphviz`
# writes them: a graph whose links all go down passes, and each kind of upward link fails with a
# line naming it. Run by CTest (layout label):
#
#   cmake -DWORK=<scratch folder> -P cmake/tests/TargetGraphTests.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(checker "${CMAKE_CURRENT_LIST_DIR}/../TargetGraph.cmake" ABSOLUTE)
if(NOT WORK)
  message(FATAL_ERROR "WORK names the scratch folder")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

file(WRITE "${WORK}/layers.txt" "# Made up.\ncorvane_shared base top\ncorvane_app low high\n")

# The nodes every graph has: two groups, two areas, a QML plugin and resources of the low area, a
# program, and Qt.
set(nodes [=[
    "node0" [ label = "Corvane", shape = egg ];
    "node1" [ label = "corvane_app_high", shape = octagon ];
    "node2" [ label = "corvane_app_low", shape = octagon ];
    "node3" [ label = "corvane_shared_top", shape = octagon ];
    "node4" [ label = "corvane_shared_base", shape = octagon ];
    "node5" [ label = "corvane_app_lowplugin", shape = octagon ];
    "node6" [ label = "corvane_app_low_resources_1", shape = hexagon ];
    "node7" [ label = "Qt6::Core", shape = doubleoctagon ];
]=])
set(down [=[
    "node0" -> "node1"  // Corvane -> corvane_app_high
    "node1" -> "node2"  // corvane_app_high -> corvane_app_low
    "node1" -> "node3"  // corvane_app_high -> corvane_shared_top
    "node2" -> "node4" [ style = dashed ] // corvane_app_low -> corvane_shared_base
    "node2" -> "node6"  // corvane_app_low -> corvane_app_low_resources_1
    "node2" -> "node7"  // corvane_app_low -> Qt6::Core
    "node3" -> "node4" [ style = dotted ] // corvane_shared_top -> corvane_shared_base
    "node5" -> "node2"  // corvane_app_lowplugin -> corvane_app_low
]=])

function(write_graph name links)
  file(WRITE "${WORK}/${name}.dot" "digraph \"Corvane\" {\nnode [\n  fontsize = \"12\"\n];\n"
    "subgraph clusterLegend {\n  label = \"Legend\";\n"
    "  legendNode0 [ label = \"Executable\", shape = egg ];\n"
    "  legendNode1 [ label = \"Static Library\", shape = octagon ];\n"
    "  legendNode0 -> legendNode1 [ style = solid ];\n}\n${nodes}${links}}\n")
endfunction()

set(failures 0)
# Runs the checker on graph `name` in `mode`; `expect` is pass or fail, `pattern` must be in
# its output.
function(expect name mode expect pattern)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DGRAPH=${WORK}/${name}.dot -DLAYERS=${WORK}/layers.txt
    -DMODE=${mode} -P "${checker}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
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
    message(STATUS "ok: ${name} (${mode})")
  else()
    message(SEND_ERROR "${name} (${mode}): expected to ${expect} with \"${pattern}\", got status ${status}:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

write_graph(down "${down}")
expect(down check pass "4 links between layers, each to a layer below")
# Printed: our libraries, the QML module's targets as their area, no program, nothing of Qt.
expect(down print pass "corvane_app_high -> corvane_app_low\ncorvane_app_high -> corvane_shared_top\ncorvane_app_low -> corvane_shared_base\ncorvane_shared_top -> corvane_shared_base\n")

write_graph(area_up "${down}    \"node2\" -> \"node1\"  // corvane_app_low -> corvane_app_high\n")
expect(area_up check fail "corvane_app_low links corvane_app_high, which is not below it")

write_graph(group_up "${down}    \"node4\" -> \"node3\"  // corvane_shared_base -> corvane_shared_top\n")
expect(group_up check fail "corvane_shared_base links corvane_shared_top, which is not below it")

write_graph(group_to_area "${down}    \"node3\" -> \"node2\"  // corvane_shared_top -> corvane_app_low\n")
expect(group_to_area check fail "corvane_shared_top links corvane_app_low, which is not below it")

write_graph(plugin_up "${down}    \"node5\" -> \"node1\"  // corvane_app_lowplugin -> corvane_app_high\n")
expect(plugin_up check fail "corvane_app_lowplugin links corvane_app_high, which is not below it")

# A member the graph lacks: the file was not the graph of this tree, or the parse missed it.
string(REPLACE "corvane_shared_top" "corvane_shared_elsewhere" renamed "${down}")
set(nodes_saved "${nodes}")
string(REPLACE "corvane_shared_top" "corvane_shared_elsewhere" nodes "${nodes}")
write_graph(missing "${renamed}")
set(nodes "${nodes_saved}")
expect(missing check fail "corvane_shared_top is in ${WORK}/layers.txt but not in the graph")

# Not a graph of cmake --graphviz at all.
file(WRITE "${WORK}/empty.dot" "digraph \"Corvane\" {\n}\n")
expect(empty check fail "names no targets")

# The family of the bare prefix: a library named after another's folder (corvane_filter_transport)
# is a member of its own, not part of the one whose name starts it (corvane_filter).
file(WRITE "${WORK}/layers.txt" "# Made up.\ncorvane filter_transport filter\n")
set(nodes [=[
    "node0" [ label = "corvane_filter", shape = octagon ];
    "node1" [ label = "corvane_filter_transport", shape = octagon ];
]=])
write_graph(prefix_down "    \"node0\" -> \"node1\"  // corvane_filter -> corvane_filter_transport\n")
expect(prefix_down check pass "1 links between layers, each to a layer below")
write_graph(prefix_up "    \"node1\" -> \"node0\"  // corvane_filter_transport -> corvane_filter\n")
expect(prefix_up check fail "corvane_filter_transport links corvane_filter, which is not below it")

if(failures)
  message(FATAL_ERROR "${failures} checks of the layout checker failed")
endif()
