// The checker's table: small drives (a few start-up lines over a drive of
// the usual DOS and Windows files) and the exact lines `bootpad --check`
// prints for each, with its status.  The host's headless test and the DOSBox
// test of BOOTPAD /C run the same table.
#ifndef BOOTPAD_TEST_CHECK_CASES_H
#define BOOTPAD_TEST_CHECK_CASES_H

#include <string>
#include <utility>
#include <vector>

namespace checkcases {

// One row of the table: what is put on the drive, how the checker is called, and what must come
// back. The files stand beside those of baseFiles(), so a row lists just its start-up files and a
// path it expects to be missing must be absent from both lists.
struct Case {
    // Distinct in each row and made of letters alone, a form that GoogleTest accepts as the name
    // of a parameterized test.
    const char *name;
    // An empty list is a valid row: MissingFile and NothingToCheck run over the base files alone.
    // Paths use forward slashes from the root of the drive, so "WINDOWS/WIN.INI" is what the
    // checker reports as c:\windows\win.ini.
    std::vector<std::pair<std::string, std::string>> files;  // host path, text
    // The two modes differ when a file is absent. A named file that does not exist is an error
    // with status 1 (MissingFile), while null with no start-up file on the drive gives the "no
    // start-up file to check" line and status 0. A named file is also checked alone:
    // KindFromTheContent has STARTUP.TXT with a missing program in it, yet expects one file and
    // one error, for config.dos.
    const char *argument;  // the FILE given (null: the start-up files)
    // Compared as exact text, so order and wording matter. Findings come by file, CONFIG.SYS
    // before AUTOEXEC.BAT and SYSTEM.INI before WIN.INI, then by line number; where a line has
    // both, the error stands before the warning. Paths in front of the line number are in lower
    // case, the quoted directive keeps its own case. The summary ends the text and writes "no" for
    // zero and the singular for one, as in "1 file checked: 1 error, 3 warnings".
    std::string expected;  // every line printed, '\n' after each
    // 1 when the summary counts at least one error, otherwise 0. Warnings alone leave it 0:
    // HighWithoutXmsAndUpperWithoutDosUmb has five of them and status 0. A row whose first error
    // is added or last error removed needs this changed along with its summary.
    int status;
};

// The files every case's drive has: what the texts name when they are right.
inline std::vector<std::pair<std::string, std::string>> baseFiles()
{
    const std::string program = "\xb8\x00\x4c\xcd\x21";
    const std::string driver = "placeholder\r\n";
    // Adding or removing a file here can change the result of many rows. The missing ones count as
    // much as those present: with a DOS/COMMAND.COM, the SHELL= error of MissingFilesAreErrors
    // would go, and with a midimap.drv in WINDOWS/SYSTEM the drivers= error of SystemIniAndWinIni
    // would. No start-up file may be put here either, since NothingToCheck expects to find none.
    return {
        {"COMMAND.COM", program},          {"DOS/HIMEM.SYS", driver},
        {"DOS/EMM386.EXE", program},       {"DOS/ANSI.SYS", driver},
        {"DOS/MOUSE.COM", program},        {"DOS/SHARE.EXE", program},
        {"DOS/DOSKEY.COM", program},       {"DOS/COUNTRY.SYS", driver},
        {"DOS/SETUP.BAT", "@ECHO OFF\r\n"}, {"TEMP/KEEP.TXT", "x\r\n"},
        {"WINDOWS/WIN.COM", program},      {"WINDOWS/PROGMAN.EXE", program},
        {"WINDOWS/CLOCK.EXE", program},    {"WINDOWS/SYSTEM/MMSYSTEM.DLL", driver},
        {"WINDOWS/SYSTEM/TIMER.DRV", driver}, {"WINDOWS/SYSTEM/VSHARE.386", driver},
    };
}

// Joins the lines into the text of a DOS file. The nth string becomes line n, counted from 1,
// which is the number seen in the expected findings; putting a line in the middle of a list
// therefore shifts the numbers of those after it. An empty list gives an empty text.
// LineFeedsAlone builds its text by hand because it needs line ends without the carriage return.
inline std::string lines(std::initializer_list<const char *> list)
{
    std::string text;
    // The last line gets its ending too: {"FILES=300", "FILES=7"} becomes 9 + 2 + 7 + 2 = 20
    // bytes.
    for (const char *line : list) text += std::string(line) + "\r\n";
    return text;
}

// Builds the rows anew at each call, with a copy of their texts, so a caller may change its own.
// Several rows pin what must stay silent as much as what is reported. In CleanConfigAndAutoexec
// the missing C:\NOPE.SYS sits behind REM and Q:\ELSEWHERE.SYS is on another drive, and neither is
// reported. In SystemIniAndWinIni the gone.exe under [other] and under [boot.description] is
// passed over, since load= counts under [windows] and shell= under [boot].
inline std::vector<Case> table()
{
    // A WIN.INI that names no program: it adds one to the files checked and nothing to the
    // findings. ShellOfSystemIniMissing thus expects "2 files checked" with its single error from
    // SYSTEM.INI.
    const char *winIni = "[windows]\r\nload=\r\nrun=\r\n";
    return {
        {"CleanConfigAndAutoexec",
         {{"CONFIG.SYS", lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
                                "DOS=HIGH,UMB", "; a comment", "REM DEVICE=C:\\NOPE.SYS",
                                "DEVICEHIGH /L:1,12048 /S C:\\DOS\\ANSI.SYS", "FILES=40",
                                "BUFFERS=20,0", "STACKS=9,256", "FCBS=4", "LASTDRIVE=Z",
                                "SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P",
                                "COUNTRY=049,850,C:\\DOS\\COUNTRY.SYS", "INSTALL=C:\\DOS\\SHARE.EXE",
                                "device?=c:\\dos\\ansi.sys", "DEVICE=Q:\\ELSEWHERE.SYS"})},
          {"AUTOEXEC.BAT", lines({"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\WINDOWS",
                                  "SET TEMP=C:\\TEMP", "LH /L:1 C:\\DOS\\MOUSE.COM", "DOSKEY",
                                  "C:\\DOS\\MOUSE", "CALL C:\\DOS\\SETUP.BAT", "ECHO.",
                                  "CD\\", "IF EXIST C:\\TEMP\\KEEP.TXT GOTO END", "%COMSPEC% /C X",
                                  "WIN", ":END"})}},
         nullptr,
         "2 files checked: no errors, no warnings\n",
         0},
        {"MissingFilesAreErrors",
         {{"CONFIG.SYS", lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
                                "DEVICEHIGH=C:\\CDROM\\OAKCDROM.SYS /D:MSCD001", "DOS=UMB",
                                "INSTALL=C:\\DOS\\NOPE.EXE", "SHELL=C:\\DOS\\COMMAND.COM /P",
                                "COUNTRY=049,850,C:\\COUNTRY.SYS", "DEVICE=DOS\\ANSI.SYS",
                                "DEVICE=\\DOS\\GONE.SYS"})}},
         "C:\\CONFIG.SYS",
         "c:\\config.sys:3: error: DEVICEHIGH=C:\\CDROM\\OAKCDROM.SYS: no such file\n"
         "c:\\config.sys:5: error: INSTALL=C:\\DOS\\NOPE.EXE: no such file\n"
         "c:\\config.sys:6: error: SHELL=C:\\DOS\\COMMAND.COM: no such file\n"
         "c:\\config.sys:7: error: COUNTRY=049,850,C:\\COUNTRY.SYS: no such file\n"
         "c:\\config.sys:9: error: DEVICE=\\DOS\\GONE.SYS: no such file\n"
         "1 file checked: 5 errors, no warnings\n",
         1},
        {"OrderAndMemory",
         {{"CONFIG.SYS", lines({"DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "DEVICE=C:\\DOS\\HIMEM.SYS",
                                "DOS=HIGH,UMB", "DEVICEHIGH=C:\\DOS\\ANSI.SYS",
                                "INSTALLHIGH=C:\\DOS\\SHARE.EXE"})}},
         nullptr,
         "c:\\config.sys:1: error: DEVICE=C:\\DOS\\EMM386.EXE: EMM386 loaded before HIMEM: it needs an XMS driver above it\n"
         "c:\\config.sys:3: warning: DOS=HIGH,UMB: no upper-memory driver (EMM386 after HIMEM): no upper memory\n"
         "c:\\config.sys:4: warning: DEVICEHIGH=C:\\DOS\\ANSI.SYS: no upper memory (DOS=UMB and EMM386): it loads low\n"
         "c:\\config.sys:5: warning: INSTALLHIGH=C:\\DOS\\SHARE.EXE: no upper memory (DOS=UMB and EMM386): it loads low\n"
         "1 file checked: 1 error, 3 warnings\n",
         1},
        // Words of DOS= of another length than the one looked for.
        {"DosLowUmbWithBothDrivers",
         {{"CONFIG.SYS", lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
                                "DOS=LOW,UMB", "DEVICEHIGH=C:\\DOS\\ANSI.SYS"})}},
         nullptr,
         "1 file checked: no errors, no warnings\n",
         0},
        {"HighWithoutXmsAndUpperWithoutDosUmb",
         {{"CONFIG.SYS", lines({"DOS=HIGH", "DEVICEHIGH=C:\\DOS\\ANSI.SYS"})},
          {"AUTOEXEC.BAT", lines({"LH C:\\DOS\\MOUSE.COM", "LOADHIGH /S DOSKEY"})}},
         nullptr,
         "c:\\config.sys:1: warning: DOS=HIGH: no XMS driver (HIMEM): DOS loads low\n"
         "c:\\config.sys:2: warning: DEVICEHIGH=C:\\DOS\\ANSI.SYS: no upper memory (DOS=UMB and EMM386): it loads low\n"
         "c:\\autoexec.bat:1: warning: LH C:\\DOS\\MOUSE.COM: no upper memory (DOS=UMB and EMM386): it loads low\n"
         "c:\\autoexec.bat:2: warning: LOADHIGH /S DOSKEY: no upper memory (DOS=UMB and EMM386): it loads low\n"
         "c:\\autoexec.bat:2: warning: DOSKEY: not found in the current directory or on the PATH\n"
         "2 files checked: no errors, 5 warnings\n",
         0},
        {"ValuesOutOfRange",
         {{"CONFIG.SYS", lines({"FILES=300", "FILES=7", "BUFFERS=100", "BUFFERS=20,9",
                                "FCBS=0", "STACKS=5,256", "STACKS=9,20", "STACKS=9",
                                "LASTDRIVE=1", "FILES=many", "BUFFERS=30,4 /X"})}},
         "c:\\config.sys",
         "c:\\config.sys:1: error: FILES=300: out of range (8 to 255)\n"
         "c:\\config.sys:1: warning: FILES=300: set again below: only the last one counts\n"
         "c:\\config.sys:2: error: FILES=7: out of range (8 to 255)\n"
         "c:\\config.sys:2: warning: FILES=7: set again below: only the last one counts\n"
         "c:\\config.sys:3: error: BUFFERS=100: out of range (1 to 99)\n"
         "c:\\config.sys:3: warning: BUFFERS=100: set again below: only the last one counts\n"
         "c:\\config.sys:4: error: BUFFERS=20,9: second number out of range (0 to 8)\n"
         "c:\\config.sys:4: warning: BUFFERS=20,9: set again below: only the last one counts\n"
         "c:\\config.sys:5: error: FCBS=0: out of range (1 to 255)\n"
         "c:\\config.sys:6: error: STACKS=5,256: out of range (0 or 8 to 64 stacks)\n"
         "c:\\config.sys:6: warning: STACKS=5,256: set again below: only the last one counts\n"
         "c:\\config.sys:7: error: STACKS=9,20: out of range (0 or 32 to 512 bytes a stack)\n"
         "c:\\config.sys:7: warning: STACKS=9,20: set again below: only the last one counts\n"
         "c:\\config.sys:8: error: STACKS=9: needs two numbers (stacks,bytes)\n"
         "c:\\config.sys:9: error: LASTDRIVE=1: not a drive letter (A to Z)\n"
         "c:\\config.sys:10: error: FILES=many: not a number\n"
         "1 file checked: 10 errors, 6 warnings\n",
         1},
        {"UnknownAndOtherFamilies",
         {{"CONFIG.SYS", lines({"FILES=30", "NUMLOCK=OFF", "SWITCHES=/F", "BREAK=ON",
                                "DRIVPARM=/D:0 /F:7", "SET TEMP=C:\\TEMP", "FROBNICATE=1",
                                "HIDEVICE=C:\\DOS\\ANSI.SYS", "DOSDATA=UMB", "ECHO Hello",
                                "FILES=40"})}},
         nullptr,
         "c:\\config.sys:1: warning: FILES=30: set again below: only the last one counts\n"
         "c:\\config.sys:7: warning: FROBNICATE=1: unknown directive\n"
         "c:\\config.sys:8: warning: HIDEVICE=C:\\DOS\\ANSI.SYS: a DR-DOS directive; MS-DOS does not know it\n"
         "c:\\config.sys:9: warning: DOSDATA=UMB: a FreeDOS directive; MS-DOS does not know it\n"
         "c:\\config.sys:10: warning: ECHO Hello: a FreeDOS and DR-DOS directive; MS-DOS does not know it\n"
         "1 file checked: no errors, 5 warnings\n",
         0},
        {"MenusJudgeEachBlock",
         {{"CONFIG.SYS", lines({"[MENU]", "MENUITEM=FULL, All drivers", "MENUITEM=PLAIN",
                                "MENUITEM=GONE", "SUBMENU=MORE", "MENUDEFAULT=FULL,10",
                                "[COMMON]", "DEVICE=C:\\DOS\\HIMEM.SYS", "DOS=HIGH",
                                "[FULL]", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "DOS=UMB",
                                "DEVICEHIGH=C:\\DOS\\ANSI.SYS", "[PLAIN]",
                                "DEVICEHIGH=C:\\DOS\\ANSI.SYS", "INCLUDE=BASE", "[COMMON]"})}},
         nullptr,
         "c:\\config.sys:4: error: MENUITEM=GONE: no such block\n"
         "c:\\config.sys:5: error: SUBMENU=MORE: no such block\n"
         "c:\\config.sys:15: warning: DEVICEHIGH=C:\\DOS\\ANSI.SYS: no upper memory (DOS=UMB and EMM386): it loads low\n"
         "c:\\config.sys:16: error: INCLUDE=BASE: no such block\n"
         "1 file checked: 3 errors, 1 warning\n",
         1},
        {"IncludedBlocksRunWhereIncluded",
         {{"CONFIG.SYS", lines({"[MENU]", "MENUITEM=GAMES", "MENUDEFAULT=WORK", "[GAMES]",
                                "INCLUDE=MEMORY", "DOS=UMB", "DEVICEHIGH=C:\\DOS\\ANSI.SYS",
                                "[MEMORY]", "DEVICE=C:\\DOS\\HIMEM.SYS",
                                "DEVICE=C:\\DOS\\EMM386.EXE NOEMS"})}},
         nullptr,
         "c:\\config.sys:3: error: MENUDEFAULT=WORK: names no menu item\n"
         "1 file checked: 1 error, no warnings\n",
         1},
        // The same lines in two configurations: each judged where it stands,
        // a missing driver each time it is named.
        {"SameLinesInEachBlock",
         {{"CONFIG.SYS", lines({"[MENU]", "MENUITEM=A", "MENUITEM=B", "[A]",
                                "DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE", "DOS=UMB",
                                "DEVICEHIGH=C:\\DOS\\ANSI.SYS", "DEVICE=C:\\DOS\\GONE.SYS", "FILES=30",
                                "[B]", "DEVICEHIGH=C:\\DOS\\ANSI.SYS", "DEVICE=C:\\DOS\\GONE.SYS",
                                "FILES=30", "FILES=30"})}},
         nullptr,
         "c:\\config.sys:9: error: DEVICE=C:\\DOS\\GONE.SYS: no such file\n"
         "c:\\config.sys:12: warning: DEVICEHIGH=C:\\DOS\\ANSI.SYS: no upper memory (DOS=UMB and EMM386): it loads low\n"
         "c:\\config.sys:13: error: DEVICE=C:\\DOS\\GONE.SYS: no such file\n"
         "c:\\config.sys:14: warning: FILES=30: set again below: only the last one counts\n"
         "1 file checked: 2 errors, 2 warnings\n",
         1},
        // Lines ended by a line feed alone, most of them empty: every line
        // still has its place in the notes the runs go by.
        // Lines alike in length and last byte, the same lines again.
        {"LinesAlikeInLengthAndEnd",
         {{"CONFIG.SYS", lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\GONEX.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS",
                                "DEVICE=C:\\DOS\\GONEX.SYS", "FILES=200", "FILES=300", "FILES=200"})}},
         nullptr,
         "c:\\config.sys:2: error: DEVICE=C:\\DOS\\GONEX.SYS: no such file\n"
         "c:\\config.sys:4: error: DEVICE=C:\\DOS\\GONEX.SYS: no such file\n"
         "c:\\config.sys:5: warning: FILES=200: set again below: only the last one counts\n"
         "c:\\config.sys:6: error: FILES=300: out of range (8 to 255)\n"
         "c:\\config.sys:6: warning: FILES=300: set again below: only the last one counts\n"
         "1 file checked: 3 errors, 2 warnings\n",
         1},
        {"LineFeedsAlone",
         {{"CONFIG.SYS", "[MENU]\nMENUITEM=A\n[A]\n" + std::string(100, '\n') +
                             "DEVICE=C:\\DOS\\EMM386.EXE\nDEVICE=C:\\DOS\\HIMEM.SYS\nDOS=UMB\n"}},
         nullptr,
         "c:\\config.sys:104: error: DEVICE=C:\\DOS\\EMM386.EXE: EMM386 loaded before HIMEM: it needs an XMS driver above it\n"
         "c:\\config.sys:106: warning: DOS=UMB: no upper-memory driver (EMM386 after HIMEM): no upper memory\n"
         "1 file checked: 1 error, 1 warning\n",
         1},
        {"AutoexecCommandsAndPath",
         {{"AUTOEXEC.BAT", lines({"@ECHO OFF", "MOUSE", "PATH C:\\DOS;C:\\NOPE;Q:\\TOOLS",
                                  "SET TMP=C:\\NOTEMP", "MOUSE", "C:\\DOS\\GONE.EXE",
                                  "C:\\WINDOWS\\WIN", "CALL C:\\NOPE.BAT", "CALL SETUP",
                                  "GOTO FINISH", "IF ERRORLEVEL 1 GOTO NOWHERE",
                                  "IF \"%1\"==\"\" C:\\DOS\\NONE.COM", "PATH=%PATH%;C:\\WINDOWS",
                                  "CLOCK", "PATH ;", "PROGMAN", ":FINISH"})}},
         nullptr,
         "c:\\autoexec.bat:2: warning: MOUSE: not found in the current directory or on the PATH\n"
         "c:\\autoexec.bat:3: warning: PATH C:\\NOPE: not a directory\n"
         "c:\\autoexec.bat:4: warning: SET TMP=C:\\NOTEMP: not a directory\n"
         "c:\\autoexec.bat:6: error: C:\\DOS\\GONE.EXE: no such file\n"
         "c:\\autoexec.bat:8: error: CALL C:\\NOPE.BAT: no such file\n"
         "c:\\autoexec.bat:11: error: GOTO NOWHERE: no such label\n"
         "c:\\autoexec.bat:12: error: C:\\DOS\\NONE.COM: no such file\n"
         "c:\\autoexec.bat:16: warning: PROGMAN: not found in the current directory or on the PATH\n"
         "1 file checked: 4 errors, 4 warnings\n",
         1},
        {"SystemIniAndWinIni",
         {{"WINDOWS/WIN.INI", "[windows]\r\nload=clock nope.exe\r\nrun=progman\r\n[other]\r\nload=gone.exe\r\n"},
          {"WINDOWS/SYSTEM.INI",
           lines({"[boot]", "shell=progman.exe", "drivers=mmsystem.dll timer midimap",
                  "mouse.drv=mouse.drv", "[386Enh]", "device=*vpicd", "device=vshare.386",
                  "device=vgone.386", "[drivers]", "timer=timer.drv", "midimap=midimap.drv",
                  "[boot.description]", "shell=gone.exe"})}},
         nullptr,
         "c:\\windows\\system.ini:3: error: drivers=midimap: no such file\n"
         "c:\\windows\\system.ini:8: error: device=vgone.386: no such file\n"
         "c:\\windows\\win.ini:2: warning: load=nope.exe: no such file\n"
         "2 files checked: 2 errors, 1 warning\n",
         1},
        {"ShellOfSystemIniMissing",
         {{"WINDOWS/WIN.INI", winIni}, {"WINDOWS/SYSTEM.INI", "[boot]\r\nshell=c:\\tools\\shell.exe\r\n"}},
         nullptr,
         "c:\\windows\\system.ini:2: error: shell=c:\\tools\\shell.exe: no such file\n"
         "2 files checked: 1 error, no warnings\n",
         1},
        {"KindFromTheContent",
         {{"CONFIG.DOS", lines({"DEVICE=C:\\DOS\\GONE.SYS"})},
          {"STARTUP.TXT", lines({"@ECHO OFF", "C:\\DOS\\GONE.EXE"})},
          {"NOTES.TXT", "Remember the milk.\r\n"}},
         "config.dos",
         "c:\\config.dos:1: error: DEVICE=C:\\DOS\\GONE.SYS: no such file\n"
         "1 file checked: 1 error, no warnings\n",
         1},
        {"NotAStartUpFile",
         {{"NOTES.TXT", "Remember the milk.\r\n"}},
         "NOTES.TXT",
         "c:\\notes.txt: warning: not a start-up file: nothing checked\n"
         "1 file checked: no errors, 1 warning\n",
         0},
        {"MissingFile",
         {},
         "C:\\DOS\\NOPE.SYS",
         "c:\\dos\\nope.sys: error: no such file\n"
         "1 file checked: 1 error, no warnings\n",
         1},
        {"NothingToCheck",
         {},
         nullptr,
         "no start-up file to check: no errors, no warnings\n",
         0},
    };
}

}  // namespace checkcases

#endif
