# The test registered in place of a suite whose tool is missing (see test_tools.cmake).
message(FATAL_ERROR "missing tool: ${TOOL} (install it with scripts/setup.sh)")
