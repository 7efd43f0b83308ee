// The headless run's drive C: on the Windows program's file layer, for the
// core's tests built as Windows programs.
#include "platform/host/headless/drive.h"

#include "platform/host/fat/drive.h"
#include "platform/win/win.h"

namespace headlessdrive {

// The image's handles and volume too, which the Windows layer keeps in the
// FAT layer.
void reset()
{
    fatdrive::closeHandles();
    fatdrive::close();
    winfs::reset();
}

// The program finds its directory on C: from the folder it was started in,
// the process's current one: the test's start folder is made current for
// the set-up alone, so that the scratch folder is never held as the
// current directory when the test removes it.
void setUp(const std::string &hostFolder)
{
    reset();
    std::wstring folder = winfs::wide(hostFolder);
    wchar_t before[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, before);
    SetCurrentDirectoryW(folder.c_str());
    winfs::setUpDrives(folder);
    if (n > 0 && n < MAX_PATH) SetCurrentDirectoryW(before);
}

bool useImage(const std::string &path, int partition, std::string &problem, bool readOnly)
{
    return winfs::useImage(path, partition, problem, readOnly);
}

void hold()
{
    std::string busy;
    winfs::holdDrive(busy);
}

}  // namespace headlessdrive
