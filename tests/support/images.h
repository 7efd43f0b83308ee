// Disk images for tests, made with the real tools (mkfs.fat, sfdisk) and
// read back with mtools and fsck.fat, so that bootpad's FAT layer is checked
// against programs it shares no code with.
#ifndef BOOTPAD_TEST_IMAGES_H
#define BOOTPAD_TEST_IMAGES_H

#include <stdint.h>
#include <time.h>

#include <string>

namespace images {

// Runs a shell command; its standard output and error, and its status.
std::string shell(const std::string &command, int *status = nullptr);
std::string quote(const std::string &text);

enum Kind {
    FLOPPY_FAT12,   // 1.44 MB, the whole file
    FAT16_32MB,     // superfloppy: the whole file
    FAT32_600MB,    // superfloppy, sparse
    MBR_PRIMARY,    // 48 MB, partition 1 (type 06) FAT16
    MBR_LOGICAL,    // 64 MB, partition 1 Linux (83), extended 2, logical 5 FAT16
};

// A kind with the name a parameterised test is listed under.
struct KindCase {
    Kind kind;
    const char *name;
};
// Every kind once.
extern const KindCase ALL_KINDS[5];

// A moment of local time, daylight saving as the zone has it then.
time_t localMoment(int year, int month, int day, int hour, int minute);

struct Image {
    std::string path;
    uint64_t offset = 0;   // of the FAT volume in the file
    // The mtools drive for it: "path@@offset".
    std::string drive() const;
};

// Makes an image of that kind at path (sparse, freshly formatted).
Image make(Kind kind, const std::string &path);

// Copies bytes into the image as a DOS path (":\CONFIG.SYS" form without
// the colon: "CONFIG.SYS", "DOS/README.TXT").
// With a moment, the file gets it as its DOS date and time.
void put(const Image &image, const std::string &dosPath, const std::string &bytes,
         time_t when = 0);
// The file's bytes as mtools reads them; ok false when it cannot.
std::string get(const Image &image, const std::string &dosPath, bool *ok = nullptr);
bool exists(const Image &image, const std::string &dosPath);
void makeDir(const Image &image, const std::string &dosPath);
// mattrib's letters for a file ("A", "AH" ...), empty when missing.
std::string attributes(const Image &image, const std::string &dosPath);
// The date and time mdir shows for the file ("2026-12-22 20:35").
std::string stamp(const Image &image, const std::string &dosPath);
// The plain names in a directory, upper case, sorted.
std::string names(const Image &image, const std::string &dosDir = "");
// fsck.fat -n's verdict: empty when the file system is clean, else its words.
std::string fsckProblems(const Image &image);

// The image formats of emulators and virtual machines, as qemu-img names
// them, with the name a parameterised test is listed under.
struct FormatCase {
    const char *format;  // qcow2, vdi, vmdk, vpc (dynamic VHD), vhdx
    const char *name;
};
extern const FormatCase EMULATOR_FORMATS[5];
// Whether qemu-img can be run.
bool qemuAvailable();
// A copy of a raw image in another format (qemu-img convert); its path.
std::string convert(const Image &raw, const std::string &format, const std::string &path);
// The image in that format back in raw form at rawPath, laid out as like
// (the same partition), for mtools and fsck.fat.
Image convertBack(const std::string &path, const std::string &format, const Image &like,
                  const std::string &rawPath);
// qemu-img check's verdict: empty when clean (leaked clusters alone count
// as clean when leaksAllowed), else its words.
std::string qemuCheck(const std::string &path, const std::string &format, bool leaksAllowed = false);
// The qemu-nbd processes serving that file, a line each (its pid, then its
// command line); empty when none.
std::string serversOf(const std::string &path);

}  // namespace images

#endif
