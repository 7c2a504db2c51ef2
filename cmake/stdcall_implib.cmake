# Rebuilds a DLL's import library so that callers' decorated stdcall
# references (_krnFileOpen@12) bind to the undecorated names the DLL exports
# (it is linked with --kill-at). Input: a .def whose lines read
# "name@N @ordinal", or "name = name@N @ordinal" as the linker writes them.
file(READ "${DEF_IN}" text)
string(REGEX REPLACE "([A-Za-z_][A-Za-z_0-9]*) = ([A-Za-z_][A-Za-z_0-9]*@[0-9]+)" "\\2" text "${text}")
file(WRITE "${DEF_OUT}" "${text}")
execute_process(COMMAND "${DLLTOOL}" -d "${DEF_OUT}" -D "${DLL_NAME}" -k -l "${IMPLIB}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${DLL_NAME}")
endif()
