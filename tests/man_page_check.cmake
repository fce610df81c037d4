# Formats a manual page with groff and fails on any warning:
#   cmake -DGROFF=... -DPAGE=... -P man_page_check.cmake
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
                RESULT_VARIABLE result ERROR_VARIABLE messages)
if(NOT result EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff exit ${result}\n${messages}")
endif()
