// bootpad.exe: the Windows console program.
#include <windows.h>

#include <string.h>

int wmain(int, wchar_t **)
{
    const char text[] = "bootpad " BOOTPAD_VERSION "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
    return 0;
}
