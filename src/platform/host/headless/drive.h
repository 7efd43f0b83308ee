// Drive C: of a headless run, from whichever file layer the test program
// links: the host's (drive.cpp beside this) or the Windows program's
// (tests/win/core/drive.cpp), so that one headless backend serves both.
#ifndef BOOTPAD_HEADLESS_DRIVE_H
#define BOOTPAD_HEADLESS_DRIVE_H

#include <string>

namespace headlessdrive {

// Forgets every drive, handle, held file and test setting of the layer.
void reset();
// A fresh run's drives: the last run's handles gone, drive C: found from
// the host folder as the program finds it.
void setUp(const std::string &hostFolder);
// A disk image's FAT file system as drive C:; false with the reason.
bool useImage(const std::string &path, int partition, std::string &problem, bool readOnly);
// Drive C: held against a second bootpad, as the program holds it.
void hold();

}  // namespace headlessdrive

#endif
