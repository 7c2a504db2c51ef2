# An MSVC-style import library (short import objects, as link.exe makes
# them) and the .def it is made from, for a DLL that C programs of other
# toolchains link. Input: the .def the MinGW import library is made from
# (decorated stdcall names, "name@N", bound to the undecorated exports);
# the output .def adds the DLL's name.
# Usage: cmake -DDEF_IN=... -DDLL_NAME=x.dll -DOUT=dir/x -DLLVM_DLLTOOL=... -P msvc_implib.cmake
#   writes dir/x.def and dir/x.lib
file(READ "${DEF_IN}" text)
string(REGEX REPLACE "(^|\n)LIBRARY[^\n]*\n" "\\1" text "${text}")
file(WRITE "${OUT}.def" "LIBRARY ${DLL_NAME}\n${text}")
execute_process(COMMAND "${LLVM_DLLTOOL}" -m i386 -k -d "${OUT}.def" -l "${OUT}.lib" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "llvm-dlltool failed for ${DLL_NAME}")
endif()
