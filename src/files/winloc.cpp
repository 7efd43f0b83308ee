// Finding the Windows directory: the usual installation directories on the
// boot drive first, then the current directory and the search path.  The
// proof is always WIN.INI.  A directory once found is kept for the run; a
// failed search leaves windowsDir empty so the next F4 or F5 tries again.
#include "files/files.h"

#include "platform/platform.h"
#include "platform/text.h"

// The longest file name the callers append to windowsDir ("system.ini"):
// a directory is only kept when both files still make a path of 80.
enum { PATH_LIMIT = 80, LONGEST_WINDOWS_FILE = 10, ENVIRONMENT_STRING_SIZE = 256 };

static int windowsDirHoldsWinIni(void)
{
    char path[96];
    if (textLength(fileSet.windowsDir) + LONGEST_WINDOWS_FILE > PATH_LIMIT) return 0;
    copyText(path, fileSet.windowsDir);
    appendText(path, "win.ini");
    return pathExists(path);
}

// The name of the search-path variable: the four letters "path" as they
// stand in the first environment string that holds them anywhere.
static void findPathVariable(char *name)
{
    char entry[ENVIRONMENT_STRING_SIZE];
    name[0] = 0;
    for (int i = 0; environmentString(i, entry, (int)sizeof entry) == 0; i++) {
        int at = findTextNoCase(entry, "path");
        if (at < 0) continue;
        for (int k = 0; k < 4; k++) name[k] = entry[at + k];
        name[4] = 0;
        return;
    }
}

void locateWindowsDir(char bootDrive)
{
    static const char *const candidates[3] = {":\\win\\", ":\\windows\\", ":\\win95\\"};
    if (fileSet.windowsDir[0] != 0) return;

    for (int i = 0; i < 3; i++) {
        fileSet.windowsDir[0] = bootDrive;
        fileSet.windowsDir[1] = 0;
        appendText(fileSet.windowsDir, candidates[i]);
        if (windowsDirHoldsWinIni()) return;
    }

    char variable[5];
    char found[82];
    char drive[82];
    char directory[82];
    findPathVariable(variable);
    searchPath("win.ini", variable, found);
    splitPath(found, drive, directory, 0, 0);
    copyText(fileSet.windowsDir, drive);
    appendText(fileSet.windowsDir, directory);
    uint16_t length = textLength(fileSet.windowsDir);
    if ((length == 0 || fileSet.windowsDir[length - 1] != '\\') && length < PATH_LIMIT)
        appendText(fileSet.windowsDir, "\\");
    if (windowsDirHoldsWinIni()) return;
    fileSet.windowsDir[0] = 0;
}
