// dll_main.cpp -- the Windows entry routine: the module has no global state
// to set up or tear down.
#if defined(_WIN32)
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#endif
