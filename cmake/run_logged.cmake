# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND (a list) with its output going to LOG instead of the terminal;
# on failure prints the log and fails. Keeps a build tool's warnings in the
# build folder, where they can be read, without filling a user's terminal.
execute_process(COMMAND ${COMMAND} OUTPUT_FILE ${LOG} ERROR_FILE ${LOG} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(READ ${LOG} log)
  message(FATAL_ERROR "${log}")
endif()
