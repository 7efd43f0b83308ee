// Host files and drives behind the platform interface, shared by the
// terminal program and the headless test backend.  Host-only.
#ifndef BOOTPAD_HOSTFS_H
#define BOOTPAD_HOSTFS_H

#include <stdint.h>

#include <string>

namespace hostfs {

// Finds drive C: from the start folder (the nearest folder at or above it
// holding a CONFIG.SYS or AUTOEXEC.BAT in any letter case; else the root of
// the FAT file system it is on; else the folder itself), makes C: current
// with the start folder's place in it as its directory, and Z: the whole
// host file system.
void setUpDrives(const std::string &startFolder);
// Makes drive C: the host folder given (after setUpDrives), whatever the
// start folder; its directory is the start folder's place when that lies
// on it, else its root.  False, with a one-line message, when it is no
// folder.
bool useFolder(const std::string &folder, std::string &error);
// Locks drive C:'s folder against a second bootpad for as long as the
// process lives; false, with a one-line message, when another holds it.
bool holdDrive(std::string &message);
// From the start of the exit sequence on, folder listings are no longer
// cut short by an end signal: the files must be given back.
void listWhole(bool whole);
// The host folder of drive C:.
std::string driveCFolder();
// Makes drive C: the FAT file system inside a disk image (partition 0: the
// whole file or the first FAT partition), its root the current directory;
// false with a one-line message.  setUpDrives makes C: a folder again.
bool useImage(const std::string &imagePath, int partition, std::string &error);
// A host path given on the command line in its DOS form: C:\... inside the
// C: folder, Z:\... elsewhere.  Arguments without a '/', and those that
// begin with a drive letter, are left as they are.
std::string toDosPath(const std::string &argument);
// The host path a DOS path names (letter case resolved), or empty.
std::string toHostPath(const char *dosPath);
// Forgets attributes kept for the run, open handles, searches and faults.
void reset();
// Closes the handles and ends the searches a run left open; faults and
// attributes stay.
void resetHandles();
int openHandleCount();

}  // namespace hostfs

#endif
