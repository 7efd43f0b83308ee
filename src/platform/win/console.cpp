// The Windows console as the PC's screen and keyboard.  Its cells take the
// PC's attribute bytes as they are and its key events carry the PC's scan
// codes, so the cell array goes out through WriteConsoleOutputW (code page
// 437 as Unicode) and a key event becomes its BIOS pair with little more
// than the control-key state.  The program draws on a screen buffer of its
// own, 80 x 25, so the console's own buffer, window and text are untouched
// and come back at exit.
#include <string.h>

#include <string>

#include "platform/win/win.h"
// winuser.h's hot-key modifiers would hide the key map's own names.
#undef MOD_ALT
#undef MOD_SHIFT

#include "platform/geometry.h"
#include "platform/host/keys/cp437.h"
#include "platform/host/keys/keymap.h"
#include "platform/host/machine/video.h"
#include "platform/keys.h"

namespace winconsole {

namespace {

enum { ROWS = SCREEN_ROWS, COLUMNS = SCREEN_COLUMNS, QUEUE = 64 };

struct ConsoleState {
    bool started = false;
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE original = INVALID_HANDLE_VALUE;   // the console's own screen buffer
    HANDLE screen = INVALID_HANDLE_VALUE;     // bootpad's
    bool ownBuffer = true;                    // screen is a buffer of its own
    DWORD inputMode = 0, outputMode = 0;
    CONSOLE_CURSOR_INFO cursorInfo = {25, TRUE};
    // What the console shows, to write only what changed.
    uint16_t shown[ROWS][COLUMNS];
    bool shownValid = false;
    int cursorRow = -1, cursorColumn = -1;
    uint16_t cursorShape = 0;
    bool cursorKnown = false;
    // Keys read by the input thread and not yet taken, a bounded ring,
    // with what it found: the console gone, its size changed.
    CRITICAL_SECTION lock;
    HANDLE keysWaiting = nullptr;   // set while keys or news wait
    uint16_t keys[QUEUE];
    int first = 0, count = 0;
    bool gone = false, resized = false;
};
ConsoleState console;

void push(uint16_t key)
{
    if (key == 0 || console.count == QUEUE) return;
    console.keys[(console.first + console.count) % QUEUE] = key;
    console.count++;
}

// The PC's group of the control keys held: Shift, Ctrl and Alt as the
// key map takes them.  Right Alt with Ctrl is AltGr, which types characters.
int modifiersOf(DWORD state)
{
    int modifiers = 0;
    if (state & SHIFT_PRESSED) modifiers |= hostkeys::MOD_SHIFT;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) modifiers |= hostkeys::MOD_CTRL;
    if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) modifiers |= hostkeys::MOD_ALT;
    return modifiers;
}

// The cursor block's plain scan codes by virtual key.
int cursorScan(WORD vk)
{
    switch (vk) {
    case VK_HOME: return SCAN_HOME;
    case VK_UP: return SCAN_UP;
    case VK_PRIOR: return SCAN_PGUP;
    case VK_LEFT: return SCAN_LEFT;
    case VK_RIGHT: return SCAN_RIGHT;
    case VK_END: return SCAN_END;
    case VK_DOWN: return SCAN_DOWN;
    case VK_NEXT: return SCAN_PGDN;
    case VK_INSERT: return SCAN_INS;
    case VK_DELETE: return SCAN_DEL;
    default: return 0;
    }
}

// One key event as its BIOS pair, 0 for none (a key let go, a control key
// alone, a character outside code page 437).
uint16_t pairOf(const KEY_EVENT_RECORD &k)
{
    if (!k.bKeyDown) return 0;
    WORD vk = k.wVirtualKeyCode;
    DWORD state = k.dwControlKeyState;
    int modifiers = modifiersOf(state);
    bool ctrl = modifiers & hostkeys::MOD_CTRL, alt = modifiers & hostkeys::MOD_ALT;
    uint32_t ch = k.uChar.UnicodeChar;
    switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN: case VK_APPS:
        return 0;
    default: break;
    }
    if (vk >= VK_F1 && vk <= VK_F12) return hostkeys::forFunctionKey(vk - VK_F1 + 1, modifiers);
    // The keypad's + and -: their own scan codes, whatever Num Lock says.
    if (vk == VK_ADD) return keyPair(SCAN_KEYPAD_PLUS, '+');
    if (vk == VK_SUBTRACT) return keyPair(SCAN_KEYPAD_MINUS, '-');
    // A cursor key, or a keypad one with Num Lock off (no character).
    int cursor = cursorScan(vk);
    if (cursor && (ch == 0 || (state & ENHANCED_KEY)))
        return hostkeys::forCursorKey(cursor, modifiers);
    int scan = k.wVirtualScanCode & 0xFF;
    if (vk == VK_ESCAPE) return ESC_KEY_PAIR;
    if (vk == VK_RETURN) return ctrl ? keyPair(SCAN_ENTER, KEY_CTRL_ENTER) : ENTER_KEY_PAIR;
    if (vk == VK_BACK) return keyPair(SCAN_BACKSPACE, KEY_BACKSPACE);
    if (vk == VK_TAB) return modifiers & hostkeys::MOD_SHIFT ? keyPair(SCAN_TAB, 0) : TAB_KEY_PAIR;
    // AltGr (right Alt with Ctrl) types the character it shows.
    bool altGr = (state & RIGHT_ALT_PRESSED) && (state & LEFT_CTRL_PRESSED) && ch >= 0x20;
    if (alt && !ctrl && !altGr) {
        // Alt with a letter or digit: the key's scan code, no character.
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
            return hostkeys::forCharacter((uint32_t)(vk >= 'A' && vk <= 'Z' ? vk + 32 : vk), true);
        if (ch) return hostkeys::forCharacter(ch, true);
        return 0;
    }
    if (ch == 0) return 0;
    if (ch < 0x20) return keyPair(scan, (int)ch);   // Ctrl with a letter
    uint16_t pair = hostkeys::forCharacter(ch, false);
    // The key's own scan code where the console gives one (the keypad's
    // digits among them); the key map's for pasted text.
    if (pair && scan && ch < 0x80) pair = keyPair(scan, pair & 0xFF);
    return pair;
}

// The input thread: it waits in ReadConsoleInputW, which alone learns that
// the console has gone (under Wine the closed terminal never signals the
// handle), and hands the keys over.
DWORD WINAPI readInput(void *)
{
    for (;;) {
        INPUT_RECORD records[16];
        DWORD got = 0;
        bool ok = ReadConsoleInputW(console.input, records, 16, &got) != 0;
        EnterCriticalSection(&console.lock);
        if (!ok) console.gone = true;
        for (DWORD i = 0; ok && i < got; i++) {
            if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) console.resized = true;
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD &k = records[i].Event.KeyEvent;
            uint16_t pair = pairOf(k);
            for (WORD n = 0; pair && n < (k.wRepeatCount ? k.wRepeatCount : 1); n++) push(pair);
        }
        if (console.gone || console.resized || console.count) SetEvent(console.keysWaiting);
        LeaveCriticalSection(&console.lock);
        if (!ok) return 0;
    }
}

// The cursor's size in hundredths of the cell from the BIOS scan lines
// (eight a cell); hidden when the start line asks it or it is off the screen.
void showCursor()
{
    uint16_t shape = hostvideo::video.cursorShape;
    bool visible = hostvideo::cursorVisible();
    int row = hostvideo::video.cursorRow, column = hostvideo::video.cursorColumn;
    if (console.cursorKnown && shape == console.cursorShape && row == console.cursorRow &&
        column == console.cursorColumn)
        return;
    console.cursorKnown = true;
    console.cursorShape = shape;
    console.cursorRow = row;
    console.cursorColumn = column;
    CONSOLE_CURSOR_INFO info;
    int top = shape >> 8 & 0x1F, bottom = shape & 0x1F;
    int lines = bottom >= top ? bottom - top + 1 : 8;
    if (lines > 8) lines = 8;
    info.dwSize = (DWORD)(lines * 100 / 8);
    if (info.dwSize < 1) info.dwSize = 1;
    info.bVisible = visible ? TRUE : FALSE;
    if (visible) {
        COORD at = {(SHORT)column, (SHORT)row};
        SetConsoleCursorPosition(console.screen, at);
    }
    SetConsoleCursorInfo(console.screen, &info);
}

}  // namespace

Start start(int &rows, int &columns)
{
    console = ConsoleState();
    console.input = GetStdHandle(STD_INPUT_HANDLE);
    console.original = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(console.input, &console.inputMode) ||
        !GetConsoleMode(console.original, &mode))
        return NOT_A_CONSOLE;
    COORD largest = GetLargestConsoleWindowSize(console.original);
    if (largest.X != 0 && largest.Y != 0 && (largest.X < COLUMNS || largest.Y < ROWS)) {
        rows = largest.Y;
        columns = largest.X;
        return TOO_SMALL;
    }
    // Wine's console on a terminal shows the active buffer alone and draws
    // nothing again when the first one comes back: there bootpad draws on
    // the console's own buffer and clears it at exit.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    console.ownBuffer = !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
    GetConsoleMode(console.original, &console.outputMode);
    GetConsoleCursorInfo(console.original, &console.cursorInfo);
    if (console.ownBuffer) {
        console.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (console.screen == INVALID_HANDLE_VALUE) return FAILED;
    } else {
        console.screen = console.original;
    }
    if (console.ownBuffer) {
        // The window is shrunk first: a buffer may not be smaller than it.
        SMALL_RECT window = {0, 0, COLUMNS - 1, ROWS - 1};
        COORD size = {COLUMNS, ROWS};
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(console.screen, &info)) {
            SMALL_RECT smaller = {0, 0, (SHORT)(info.srWindow.Right - info.srWindow.Left),
                                  (SHORT)(info.srWindow.Bottom - info.srWindow.Top)};
            if (smaller.Right > COLUMNS - 1) smaller.Right = COLUMNS - 1;
            if (smaller.Bottom > ROWS - 1) smaller.Bottom = ROWS - 1;
            SetConsoleWindowInfo(console.screen, TRUE, &smaller);
        }
        SetConsoleScreenBufferSize(console.screen, size);
        SetConsoleWindowInfo(console.screen, TRUE, &window);
        if (!SetConsoleActiveScreenBuffer(console.screen)) {
            CloseHandle(console.screen);
            return FAILED;
        }
    }
    // Keys raw: Ctrl-C a key like any other, no line editing, no echo, no
    // mouse selection holding the program up.
    SetConsoleMode(console.input, ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT);
    if (console.ownBuffer) SetConsoleMode(console.screen, 0);
    InitializeCriticalSection(&console.lock);
    console.keysWaiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE reader = console.keysWaiting ? CreateThread(nullptr, 0, readInput, nullptr, 0, nullptr)
                                        : nullptr;
    if (!reader) return FAILED;
    CloseHandle(reader);
    console.started = true;
    return STARTED;
}

bool started()
{
    return console.started;
}

void present()
{
    if (!console.started) return;
    const hostvideo::VideoState &v = hostvideo::video;
    int top = ROWS, bottom = -1;
    for (int r = 0; r < ROWS; r++)
        if (!console.shownValid || memcmp(console.shown[r], v.cells[r], sizeof v.cells[r]) != 0) {
            if (top == ROWS) top = r;
            bottom = r;
        }
    if (bottom >= 0) {
        static CHAR_INFO cells[ROWS * COLUMNS];
        for (int r = top; r <= bottom; r++)
            for (int c = 0; c < COLUMNS; c++) {
                uint16_t cell = v.cells[r][c];
                CHAR_INFO &out = cells[r * COLUMNS + c];
                uint32_t glyph = cp437::toUnicode((uint8_t)(cell & 0xFF));
                out.Char.UnicodeChar = (WCHAR)(glyph ? glyph : L' ');
                out.Attributes = (WORD)(cell >> 8);
            }
        COORD size = {COLUMNS, ROWS}, from = {0, (SHORT)top};
        SMALL_RECT area = {0, (SHORT)top, COLUMNS - 1, (SHORT)bottom};
        WriteConsoleOutputW(console.screen, cells, size, from, &area);
        memcpy(console.shown, v.cells, sizeof console.shown);
        console.shownValid = true;
    }
    showCursor();
}

int waitKey(uint16_t &key, bool wait, HANDLE endEvent)
{
    for (;;) {
        EnterCriticalSection(&console.lock);
        int got = console.count > 0 ? 1 : console.gone ? -1 : 0;
        if (got > 0) {
            key = console.keys[console.first];
            console.first = (console.first + 1) % QUEUE;
            console.count--;
        }
        bool resized = console.resized;
        console.resized = false;
        if (!console.count && !console.gone) ResetEvent(console.keysWaiting);
        LeaveCriticalSection(&console.lock);
        if (got) return got;
        if (resized) {
            console.shownValid = false;
            present();
        }
        HANDLE both[2] = {endEvent, console.keysWaiting};
        DWORD woke = WaitForMultipleObjects(2, both, FALSE, wait ? INFINITE : 0);
        if (woke == WAIT_TIMEOUT) return 0;
        if (woke != WAIT_OBJECT_0 + 1) return -1;
    }
}

void ringBell()
{
    if (!console.started) return;
    DWORD written;
    WriteConsoleW(console.screen, L"\a", 1, &written, nullptr);
}

void finish()
{
    if (!console.started) return;
    console.started = false;
    if (console.ownBuffer) {
        SetConsoleActiveScreenBuffer(console.original);
        CloseHandle(console.screen);
    } else {
        // Blank in the usual colours, the cursor at the top for the
        // printed screen.
        CONSOLE_SCREEN_BUFFER_INFO info;
        COORD home = {0, 0};
        DWORD done;
        if (GetConsoleScreenBufferInfo(console.original, &info)) {
            DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y;
            FillConsoleOutputCharacterW(console.original, L' ', cells, home, &done);
            FillConsoleOutputAttribute(console.original, 7, cells, home, &done);
        }
        SetConsoleCursorPosition(console.original, home);
        SetConsoleMode(console.original, console.outputMode);
    }
    SetConsoleCursorInfo(console.original, &console.cursorInfo);
    SetConsoleMode(console.input, console.inputMode);
    FlushConsoleInputBuffer(console.input);
}

void writeText(HANDLE to, const char *text, size_t count, bool codePage437)
{
    DWORD mode, written;
    if (!GetConsoleMode(to, &mode)) {
        // A file or pipe: the bytes, lines ended the Windows way.
        std::string out;
        for (size_t i = 0; i < count; i++) {
            if (text[i] == '\n') out += '\r';
            out += text[i];
        }
        WriteFile(to, out.data(), (DWORD)out.size(), &written, nullptr);
        return;
    }
    std::wstring out;
    if (codePage437) {
        for (size_t i = 0; i < count; i++) {
            uint8_t c = (uint8_t)text[i];
            out += c < 0x80 ? (wchar_t)c : (wchar_t)cp437::toUnicode(c);
        }
    } else {
        out = winfs::wide(std::string(text, count));
    }
    WriteConsoleW(to, out.data(), (DWORD)out.size(), &written, nullptr);
}

void printScreen()
{
    const hostvideo::VideoState &v = hostvideo::video;
    int last = -1;
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLUMNS; c++) {
            uint8_t ch = (uint8_t)(v.cells[r][c] & 0xFF);
            if (ch != ' ' && ch != 0 && ch != 0xFF) last = r;
        }
    if (v.cursorRow >= 0 && v.cursorRow < ROWS && v.cursorRow > last) last = v.cursorRow;
    std::string text;
    for (int r = 0; r <= last; r++) {
        int end = COLUMNS;
        while (end > 0) {
            uint8_t ch = (uint8_t)(v.cells[r][end - 1] & 0xFF);
            if (ch != ' ' && ch != 0 && ch != 0xFF) break;
            end--;
        }
        for (int c = 0; c < end; c++) text += (char)(v.cells[r][c] & 0xFF);
        if (r < last || r != v.cursorRow) text += '\n';
    }
    writeText(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size(), true);
}

}  // namespace winconsole
