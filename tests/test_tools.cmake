# Programs the tests drive (scripts/setup.sh installs them all). A missing one is a broken
# machine, not a reason to leave tests out: kavel_find_test_tool registers a test
# "missing_tool_<name>" that fails and names the tool, so the run fails instead of passing with
# fewer tests. A build that turns a component off (KAVEL_BUILD_HOST=OFF...) never asks for its
# tools.
function(kavel_find_test_tool var name)
  find_program(${var} ${name} ${ARGN})
  if(NOT ${var})
    message(WARNING "missing tool: ${name} (install it with scripts/setup.sh); the test run will fail")
    if(NOT TEST missing_tool_${name})
      add_test(NAME missing_tool_${name}
        COMMAND ${CMAKE_COMMAND} -DTOOL=${name} -P ${PROJECT_SOURCE_DIR}/tests/missing_tool.cmake)
    endif()
  endif()
endfunction()
