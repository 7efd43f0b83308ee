// winkeys KEYFILE PROGRAM [ARGUMENTS...]: runs PROGRAM in this console and,
// while it runs, types the key events named in KEYFILE into the console's
// input, as a keyboard would: each complete line "VK SCAN CHAR STATE" (four
// hex numbers: virtual key, scan code, UTF-16 character, control-key state)
// becomes a key-down and a key-up event.  The end-to-end tests append lines
// to the file for the keys Wine's terminal input cannot make (the numeric
// keypad's + and -).  Ends with PROGRAM's exit status; 125 when it could
// not be started.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

namespace {

// One argument as CommandLineToArgvW reads it back.
void appendQuoted(std::wstring &line, const wchar_t *argument)
{
    if (!line.empty()) line += L' ';
    if (*argument && !wcspbrk(argument, L" \t\"")) {
        line += argument;
        return;
    }
    line += L'"';
    size_t slashes = 0;
    for (const wchar_t *c = argument; *c; c++) {
        if (*c == L'\\') {
            slashes++;
            continue;
        }
        if (*c == L'"') slashes = slashes * 2 + 1;
        line.append(slashes, L'\\');
        slashes = 0;
        line += *c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
}

void typeKey(HANDLE input, unsigned vk, unsigned scan, unsigned ch, unsigned state)
{
    INPUT_RECORD records[2];
    memset(records, 0, sizeof records);
    for (int i = 0; i < 2; i++) {
        KEY_EVENT_RECORD &key = records[i].Event.KeyEvent;
        records[i].EventType = KEY_EVENT;
        key.bKeyDown = i == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = (WORD)vk;
        key.wVirtualScanCode = (WORD)scan;
        key.uChar.UnicodeChar = (WCHAR)ch;
        key.dwControlKeyState = state;
    }
    DWORD written;
    WriteConsoleInputW(input, records, 2, &written);
}

// Types the lines added to the file since the last call; done counts the
// bytes already typed.  A line not yet ended waits for the next call.
void typeNewLines(HANDLE input, const wchar_t *keyFile, long &done)
{
    FILE *file = _wfopen(keyFile, L"rb");
    if (!file) return;
    char line[256];
    if (fseek(file, done, SEEK_SET) == 0) {
        while (fgets(line, sizeof line, file) && strchr(line, '\n')) {
            done += (long)strlen(line);
            unsigned vk, scan, ch, state;
            if (sscanf(line, "%x %x %x %x", &vk, &scan, &ch, &state) == 4)
                typeKey(input, vk, scan, ch, state);
        }
    }
    fclose(file);
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        fputs("usage: winkeys KEYFILE PROGRAM [ARGUMENTS...]\n", stderr);
        return 125;
    }
    std::wstring line;
    for (int i = 2; i < argc; i++) appendQuoted(line, argv[i]);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        fprintf(stderr, "winkeys: cannot start the program (error %lu)\n", GetLastError());
        return 125;
    }
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    long done = 0;
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT)
        if (input != INVALID_HANDLE_VALUE) typeNewLines(input, argv[1], done);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
