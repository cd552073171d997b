# Run by CTest: cmake -DNM=... -DINSTALLED=<quillot.corvane.filter> -DSTAND_IN=<its stand-in build>
# -P this file. Fails when the installed filter holds a symbol of platform/sim/ (the stand-in host,
# its control socket, manual time, the other stand-ins). The stand-in build must hold the host and
# its control socket, so a symbol table that lists nothing (a stripped file, a renamed class)
# cannot pass for a clean one.

function(symbols_of file out)
  execute_process(COMMAND "${NM}" -C "${file}" OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm could not read ${file}: ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(sim_types SimulatedFilterHost FilterHostControlServer FilterHostControlClient SimulatedCodeIdentitySource
  RecordingSystemUnitServices FixedSystemResolverSource ManualClock ManualScheduler TableAuthorizationCheck)
set(stand_in_types SimulatedFilterHost FilterHostControlServer)

symbols_of("${STAND_IN}" stand_in)
foreach(type ${stand_in_types})
  if(NOT stand_in MATCHES "corvane::${type}::")
    message(FATAL_ERROR "The stand-in build of the filter (${STAND_IN}) shows no symbol of ${type}: the check below could not see one either.")
  endif()
endforeach()

symbols_of("${INSTALLED}" installed)
set(found "")
foreach(type ${sim_types})
  if(installed MATCHES "corvane::${type}[^A-Za-z0-9_]")
    list(APPEND found ${type})
  endif()
endforeach()
if(found)
  string(REPLACE ";" ", " found "${found}")
  message(FATAL_ERROR "The installed filter (${INSTALLED}) holds stand-ins from platform/sim/: ${found}.")
endif()
message(STATUS "The installed filter holds none of: ${sim_types}.")
