# Formats the manual page SOURCE as plain ASCII text with CR LF line ends into
# OUTPUT (cmake -P, GROFF: the groff program).
execute_process(
    COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -rLL=78n ${SOURCE}
    OUTPUT_VARIABLE text
    RESULT_VARIABLE failed
    ERROR_VARIABLE errors)
if(failed)
    message(FATAL_ERROR "groff could not format ${SOURCE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
