// conprobe LOGFILE: what a console program gets from the console it runs in,
// for the tests of the Windows harness.  It draws 25 rows of 80 cells in one
// WriteConsoleOutputW (row 0: box-drawing and shade characters on blue; row
// r below: background r % 16, foreground the column % 16, the character
// '0' + foreground), puts the cursor at row 3, column 5, and logs to
// LOGFILE the console's size, then every input event and console control
// event as a line:
//     size COLUMNS ROWS
//     key DOWN VK SCAN CHAR STATE      (hex, as in KEY_EVENT_RECORD)
//     control TYPE                     (CTRL_C_EVENT 0, CTRL_CLOSE_EVENT 2 ...)
//     read-failed ERROR                (ReadConsoleInputW gave up)
// An 'x' typed ends it with status 7.
#include <windows.h>
#include <stdio.h>

namespace {

FILE *logFile;

BOOL WINAPI onControl(DWORD type)
{
    fprintf(logFile, "control %lu\n", (unsigned long)type);
    fflush(logFile);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    logFile = _wfopen(argc > 1 ? argv[1] : L"conprobe.log", L"wb");
    if (!logFile) return 125;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleCtrlHandler(onControl, TRUE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output, &info))
        fprintf(logFile, "size %d %d\n", info.srWindow.Right - info.srWindow.Left + 1,
                info.srWindow.Bottom - info.srWindow.Top + 1);
    SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);

    static CHAR_INFO cells[25][80];
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            int foreground = c % 16;
            cells[r][c].Char.UnicodeChar = (WCHAR)(foreground < 10 ? '0' + foreground : 'A' + foreground - 10);
            cells[r][c].Attributes = (WORD)((r % 16) << 4 | foreground);
        }
    const wchar_t *top = L"\x2554\x2550\x2557\x2502\x2591\x2592\x2593\x2588 bootpad";
    for (int c = 0; top[c]; c++) {
        cells[0][c].Char.UnicodeChar = top[c];
        cells[0][c].Attributes = 0x1F;
    }
    COORD size = {80, 25}, origin = {0, 0}, cursor = {5, 3};
    SMALL_RECT area = {0, 0, 79, 24};
    WriteConsoleOutputW(output, &cells[0][0], size, origin, &area);
    SetConsoleCursorPosition(output, cursor);
    fprintf(logFile, "drawn\n");
    fflush(logFile);

    for (;;) {
        INPUT_RECORD record;
        DWORD count;
        if (!ReadConsoleInputW(input, &record, 1, &count)) {
            fprintf(logFile, "read-failed %lu\n", GetLastError());
            break;
        }
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
        fprintf(logFile, "key %d %02x %02x %04x %lx\n", key.bKeyDown ? 1 : 0, key.wVirtualKeyCode,
                key.wVirtualScanCode, key.uChar.UnicodeChar, (unsigned long)key.dwControlKeyState);
        fflush(logFile);
        if (key.bKeyDown && key.uChar.UnicodeChar == 'x') {
            fclose(logFile);
            return 7;
        }
    }
    fclose(logFile);
    return 0;
}
