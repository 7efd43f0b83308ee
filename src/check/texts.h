// The checker's words and messages, kept together so that the DOS build can
// hold them in a segment of their own instead of its one data segment (where
// each byte is a byte less for the text buffer); a check copies them into
// its working memory and reads them there (check.work->texts).
#ifndef BOOTPAD_CHECK_TEXTS_H
#define BOOTPAD_CHECK_TEXTS_H

// Each word list holds words ended by a NUL, the list by an empty word.
#define CHECK_TEXTS(X)                                                                            \
    /* MS-DOS's CONFIG.SYS directives, in the order of config.cpp's D_ names */                  \
    X(msdosWords, "DEVICE\0DEVICEHIGH\0REM\0DOS\0FILES\0BUFFERS\0FCBS\0STACKS\0LASTDRIVE\0"       \
                  "SHELL\0COUNTRY\0BREAK\0NUMLOCK\0FILESHIGH\0BUFFERSHIGH\0FCBSHIGH\0"            \
                  "STACKSHIGH\0LASTDRIVEHIGH\0INSTALL\0INSTALLHIGH\0DRIVPARM\0INCLUDE\0"          \
                  "MENUCOLOR\0MENUDEFAULT\0MENUITEM\0SET\0SUBMENU\0SWITCHES\0")                   \
    X(freedosWords, "ANYDOS\0DOSDATA\0ECHO\0EECHO\0IDLEHALT\0KEYBUF\0MENU\0SCREEN\0SWITCHAR\0"    \
                    "VERSION\0")                                                                 \
    X(drdosWords, "CHAIN\0CLS\0CPOS\0ECHO\0EXIT\0GOSUB\0GOTO\0HIBUFFERS\0HIDEVICE\0HIINSTALL\0"   \
                  "HISTORY\0RETURN\0SWITCH\0TIMEOUT\0")                                          \
    /* drivers by their file's base name, and what each gives DOS, a byte a name: */              \
    /* 2 XMS, 4 upper memory, 1 an EMM386 (wrong before XMS; upper memory only after it) */       \
    X(drivers, "HIMEM\0HIMEMX\0XMGR\0FDXMS\0FDXXMS\0JEMMEX\0QEMM386\0" "386MAX\0EMM386\0"         \
               "JEMM386\0UMBPCI\0")                                                               \
    X(driverGives, "\2\2\2\2\2\6\6\6\5\5\4")                                                      \
    /* COMMAND.COM's own commands, in the order of batch.cpp's INTERNAL_ names */                \
    X(internalWords, "BREAK\0CALL\0CD\0CHCP\0CHDIR\0CLS\0COPY\0CTTY\0DATE\0DEL\0DIR\0ECHO\0"       \
                     "ERASE\0EXIT\0FOR\0GOTO\0IF\0LFNFOR\0LH\0LOADHIGH\0LOCK\0MD\0MKDIR\0PATH\0"  \
                     "PAUSE\0PROMPT\0RD\0REM\0REN\0RENAME\0RMDIR\0SET\0SHIFT\0TIME\0TRUENAME\0"   \
                     "TYPE\0UNLOCK\0VER\0VERIFY\0VOL\0")                                         \
    X(programExtensions, ".com\0.exe\0.bat\0")                                                   \
    X(windowsExtensions, ".exe\0.com\0.bat\0.pif\0")                                             \
    /* the kinds: names, then the first words and sections that tell them */                    \
    X(kindNames, "config.sys\0fdconfig.sys\0dconfig.sys\0autoexec.bat\0fdauto.bat\0system.ini\0"  \
                 "win.ini\0")                                                                    \
    X(configWords, "device\0devicehigh\0files\0buffers\0dos\0shell\0stacks\0lastdrive\0install\0" \
                   "fcbs\0country\0")                                                            \
    X(batchWords, "@echo\0echo\0rem\0path\0set\0prompt\0lh\0loadhigh\0")                          \
    X(configSections, "menu\0common\0")                                                          \
    X(systemSections, "boot\0" "386enh\0boot.description\0")                                     \
    /* findings */                                                                               \
    X(noSuchFile, "no such file")                                                                \
    X(cannotBeRead, "cannot be read")                                                            \
    X(notADirectory, "not a directory")                                                          \
    X(notOnThePath, "not found in the current directory or on the PATH")                         \
    X(noSuchLabel, "no such label")                                                              \
    X(noSuchBlock, "no such block")                                                              \
    X(namesNoMenuItem, "names no menu item")                                                     \
    X(namesNoFile, "names no file")                                                              \
    X(unknownDirective, "unknown directive")                                                     \
    X(otherFamily, " directive; MS-DOS does not know it")                                        \
    X(setAgain, "set again below: only the last one counts")                                     \
    X(notANumber, "not a number")                                                                \
    X(notADriveLetter, "not a drive letter (A to Z)")                                            \
    X(filesRange, "out of range (8 to 255)")                                                     \
    X(buffersRange, "out of range (1 to 99)")                                                    \
    X(secondBuffersRange, "second number out of range (0 to 8)")                                 \
    X(fcbsRange, "out of range (1 to 255)")                                                      \
    X(secondFcbsRange, "second number out of range (0 to 255)")                                  \
    X(stacksTwoNumbers, "needs two numbers (stacks,bytes)")                                      \
    X(stacksRange, "out of range (0 or 8 to 64 stacks)")                                         \
    X(stackBytesRange, "out of range (0 or 32 to 512 bytes a stack)")                            \
    X(emmBeforeXms, "EMM386 loaded before HIMEM: it needs an XMS driver above it")               \
    X(highWithoutXms, "no XMS driver (HIMEM): DOS loads low")                                    \
    X(umbWithoutUpper, "no upper-memory driver (EMM386 after HIMEM): no upper memory")           \
    X(loadsLow, "no upper memory (DOS=UMB and EMM386): it loads low")                            \
    X(notAStartUpFile, "not a start-up file: nothing checked")                                   \
    /* the summary */                                                                            \
    X(nothingToCheck, "no start-up file to check: ")                                             \
    X(fileChecked, "file checked: ")                                                             \
    X(filesChecked, "files checked: ")                                                           \
    X(allOfThem, " (all: BOOTPAD /C)")

#define CHECK_TEXT_MEMBER(name, text) char name[sizeof(text)];
struct CheckTexts {
    CHECK_TEXTS(CHECK_TEXT_MEMBER)
};
#undef CHECK_TEXT_MEMBER

#endif
