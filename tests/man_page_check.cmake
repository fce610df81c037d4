# Formats a manual page with groff and fails on any warning:
#   cmake -DGROFF=... -DPAGE=... -P man_page_check.cmake
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
                RESULT_VARIABLE result ERROR_VARIABLE messages)
if(NOT result EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff exit ${result}\n${messages}")
endif()
# A control character in the source (a form feed where "\f" was meant) is
# no warning to groff but prints wrong.
file(READ ${PAGE} source)
foreach(code RANGE 1 31)
  if(NOT code EQUAL 9 AND NOT code EQUAL 10)
    string(ASCII ${code} character)
    string(FIND "${source}" "${character}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${PAGE}: control character ${code} at byte ${at}")
    endif()
  endif()
endforeach()
