# Reads the graph file of `cmake --graphviz=<file>` (only that file: the <file>.<target> and
# <file>.<target>.dependers files beside it are not read) and prints the links between our
# libraries, or checks them against the layers. Run by scripts/target-graph:
#
#   cmake -DGRAPH=<file> -DLAYERS=cmake/layers.txt [-DMODE=print|check] [-DPROGRAMS=ON] -P TargetGraph.cmake
#
# Our libraries are the targets named corvane_*; a target that Qt makes for an area's QML module
# (corvane_app_kitplugin, corvane_app_kit_resources_1, ...) counts as that area's. print: one line
# "<from> -> <to>" per link, sorted; PROGRAMS also prints the links of executables. check: every
# link from a member's target goes to a target of its own member or of a member listed before it
# (cmake/layers.txt), and every member has a target in the graph; anything else is printed and
# the script fails.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MODE)
  set(MODE print)
endif()
# Says what is wrong on a line of its own (NOTICE is not reflowed) and fails the script.
macro(fail text)
  message(NOTICE "target graph: ${text}")
  message(FATAL_ERROR "target graph: failed")
endmacro()

foreach(input GRAPH LAYERS)
  if(NOT EXISTS "${${input}}")
    fail("no ${input} file \"${${input}}\"")
  endif()
endforeach()

# The layers: for each member, its rank (its place among all members, lowest first) and target.
set(members "")
set(rank 0)
file(STRINGS "${LAYERS}" layer_lines REGEX "^[a-z_]+ ")
foreach(line IN LISTS layer_lines)
  string(REGEX REPLACE " +" ";" words "${line}")
  list(POP_FRONT words prefix)
  foreach(member IN LISTS words)
    set(target "${prefix}_${member}")
    list(APPEND members "${target}")
    set(rank_${target} ${rank})
    math(EXPR rank "${rank} + 1")
  endforeach()
endforeach()
if(NOT members)
  fail("${LAYERS} lists no layers")
endif()

# The member whose target `name` is or belongs to, into `out` (empty for other targets).
function(member_of name out)
  set(found "")
  foreach(target IN LISTS members)
    if(name STREQUAL target OR name MATCHES "^${target}(plugin)?(_.+)?$")
      # The longest matching target wins (a member named like another's prefix).
      string(LENGTH "${target}" length)
      string(LENGTH "${found}" found_length)
      if(length GREATER found_length)
        set(found "${target}")
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The graph: nodes ("node12" [ label = "corvane_app_shell", shape = octagon ];) and links
# ("node12" -> "node7" ...). The legend's nodes are named legendNode and are left out.
file(STRINGS "${GRAPH}" graph_lines REGEX "^ *\"node[0-9]+\" ")
set(nodes "")
set(links "")
foreach(line IN LISTS graph_lines)
  if(line MATCHES "^ *\"(node[0-9]+)\" \\[ label = \"([^\"]+)\", shape = ([a-z]+)")
    set(label_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    set(shape_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
    list(APPEND nodes "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *\"(node[0-9]+)\" -> \"(node[0-9]+)\"")
    list(APPEND links "${CMAKE_MATCH_1}>${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT nodes)
  fail("${GRAPH} names no targets; is it the graph file of cmake --graphviz?")
endif()

# For each node: its member (empty when it belongs to none), and its name as printed (a library's
# member target, or its own name; empty when it is not ours).
set(present "")
foreach(node IN LISTS nodes)
  set(name "${label_${node}}")
  set(member "")
  if(NOT shape_${node} STREQUAL "egg")
    member_of("${name}" member)
  endif()
  set(member_${node} "${member}")
  if(member)
    list(APPEND present "${member}")
    set(name "${member}")
  elseif(shape_${node} STREQUAL "egg")
    if(NOT PROGRAMS OR name MATCHES "::")
      set(name "")
    endif()
  elseif(NOT name MATCHES "^corvane_")
    set(name "")
  endif()
  set(shown_${node} "${name}")
endforeach()

set(shown "")
set(checked 0)
set(upward "")
foreach(link IN LISTS links)
  string(REPLACE ">" ";" ends "${link}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  if(shown_${from} AND shown_${to} AND NOT shown_${from} STREQUAL shown_${to})
    list(APPEND shown "${shown_${from}} -> ${shown_${to}}")
  endif()
  if(member_${from} AND member_${to} AND NOT member_${from} STREQUAL member_${to})
    math(EXPR checked "${checked} + 1")
    if(NOT rank_${member_${to}} LESS rank_${member_${from}})
      list(APPEND upward "${label_${from}} links ${label_${to}}, which is not below it")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES shown)
list(SORT shown)
list(REMOVE_DUPLICATES upward)

if(MODE STREQUAL "print")
  list(JOIN shown "\n" text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
elseif(MODE STREQUAL "check")
  set(problems "${upward}")
  foreach(member IN LISTS members)
    if(NOT member IN_LIST present)
      list(APPEND problems "${member} is in ${LAYERS} but not in the graph")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    fail("these go against the layers of ${LAYERS}:\n  ${text}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo
    "target graph: ${checked} links between layers, each to a layer below")
else()
  fail("MODE is print or check, not ${MODE}")
endif()
