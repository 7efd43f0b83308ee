// A FAT12, FAT16 or FAT32 file system inside an image file, read and written
// directly: boot sector and BPB, the FAT (every copy kept equal), 8.3
// directory entries and cluster chains.  Host-only.
//
// Every change is ordered so that a crash leaves the old state or the new
// one, at worst with lost clusters: data clusters first, then the FAT, then
// the directory entry, the image synced between the steps.
#ifndef BOOTPAD_FATVOLUME_H
#define BOOTPAD_FATVOLUME_H

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

namespace fat {

// A directory entry's fields, by offset.
enum DirField {
    DIR_NAME = 0,             // 8 + 3 bytes; E5h free, 0 the end, 05h an E5h first byte
    DIR_ATTRIBUTES = 11,
    DIR_CREATED_TIME = 14,
    DIR_CREATED_DATE = 16,
    DIR_ACCESSED_DATE = 18,
    DIR_CLUSTER_HIGH = 20,    // FAT32's upper 16 bits
    DIR_TIME = 22,
    DIR_DATE = 24,
    DIR_CLUSTER_LOW = 26,
    DIR_SIZE = 28,
};

// A name's first byte: the slot is free, or it and all after it are; a
// name beginning with E5h stores 05h.  A long-name entry's first byte has
// LONG_NAME_LAST set in the entry that comes first on disk.
enum { NAME_FREE = 0xE5, NAME_END = 0x00, NAME_E5 = 0x05, LONG_NAME_LAST = 0x40 };

enum { ENTRY_SIZE = 32, ATTR_LONG_NAME = 0x0F, ATTR_LABEL = 0x08, ATTR_DIR = 0x10,
       ATTR_ARCH = 0x20 };

// Where an 8.3 entry lives: its directory (first cluster; 0 is the fixed
// root of FAT12 and FAT16) and its slot there.
struct Slot {
    uint32_t dir = 0;
    uint32_t index = 0;
};

struct Entry {
    uint8_t raw[ENTRY_SIZE] = {};
    Slot slot;
    uint32_t longNameFirst = 0;  // first slot of its long-name entries (== slot.index: none)

    std::string name() const;     // "NAME.EXT" as stored
    uint8_t attributes() const { return raw[DIR_ATTRIBUTES]; }
    uint16_t time() const { return (uint16_t)(raw[DIR_TIME] | raw[DIR_TIME + 1] << 8); }
    uint16_t date() const { return (uint16_t)(raw[DIR_DATE] | raw[DIR_DATE + 1] << 8); }
    uint32_t cluster() const;
    uint32_t size() const;
    void setCluster(uint32_t cluster);
    void setSize(uint32_t size);
    void setStamp(uint16_t date, uint16_t time);
};

// What is wrong with a boot sector's BIOS parameter block, in words naming
// the field ("the boot sector's bytes per sector (0) is not ..."); empty
// when a FAT driver would take it.
std::string bootSectorFault(const uint8_t *bootSector);

// A name as DOS stores it: 8 + 3 bytes, upper case, blank-padded; longer
// parts cut as DOS cuts them.  false when a character is one DOS refuses.
bool dosName(const std::string &name, uint8_t out[11]);
// The DOS date and time of a moment, clamped to 1980-2107, in local time.
void packStamp(time_t when, uint16_t &date, uint16_t &time);
time_t unpackStamp(uint16_t date, uint16_t time);

// What every operation of the FAT layer gives back: 0 when it worked, else
// the errno value that says why (EIO: the image could not be read or
// written, or what it holds is broken; ENOSPC: no room; ENOENT, ENOTDIR:
// no such entry or folder).  Those that can say more in words (mounting,
// checking the chains) give a line as well.  The drive turns a Result into
// DOS's answer at the platform's edge.
typedef int Result;

struct Volume {
    int fd = -1;
    uint64_t offset = 0;       // of the boot sector in the image
    uint64_t limit = 0;        // bytes of the image the volume may use (0: no limit)
    int type = 0;              // 12, 16 or 32
    uint32_t bytesPerSector = 0, sectorsPerCluster = 0, reservedSectors = 0, fatCount = 0;
    uint32_t rootEntries = 0, totalSectors = 0, fatSectors = 0, rootCluster = 0;
    uint32_t fsInfoSector = 0, firstRootSector = 0, firstDataSector = 0, clusterCount = 0;
    bool fsInfo = false;       // a valid FSInfo sector to keep up to date
    std::vector<uint8_t> table;  // the first FAT, as on disk
    uint32_t dirtyFirst = 0, dirtyLast = 0;  // FAT sectors changed since the last flush
    bool dirty = false;
    uint32_t freeCount = 0, nextFree = 2;
    struct timespec seenModified = {0, 0}, seenChanged = {0, 0};

    // Reads the boot sector at offset and the FAT; EIO with a line saying
    // what is wrong.
    Result mount(int imageFd, uint64_t at, uint64_t usable, std::string &error);
    uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
    uint32_t rootDir() const { return type == 32 ? rootCluster : 0; }

    // ---- the FAT
    uint32_t next(uint32_t cluster) const;
    void setNext(uint32_t cluster, uint32_t value);
    bool endOfChain(uint32_t value) const;
    uint32_t endMark() const;
    bool validCluster(uint32_t cluster) const { return cluster >= 2 && cluster < clusterCount + 2; }
    // The clusters of a chain in order; EIO when it is broken or loops.
    Result chain(uint32_t first, std::vector<uint32_t> &out) const;
    // count free clusters, not yet marked; ENOSPC when there are fewer.
    Result findFree(uint32_t count, std::vector<uint32_t> &out) const;
    // Writes the changed FAT sectors to every copy, then the FSInfo hint.
    Result flush();
    // Syncs the image, then notes its change time as this volume's own.
    Result sync();
    // Whether another program has written to the image since this volume
    // last read or wrote it (its modification or change time moved).
    bool changedElsewhere() const;
    void noteTimes();

    // ---- data
    Result readBytes(uint64_t at, void *buffer, size_t count) const;
    Result writeBytes(uint64_t at, const void *buffer, size_t count);
    uint64_t clusterOffset(uint32_t cluster) const;
    // Bytes of a file from a position, through its chain: done of them.
    Result readFile(const std::vector<uint32_t> &chain, uint32_t size, uint64_t position,
                    void *buffer, size_t count, size_t &done) const;

    // ---- directories
    // The raw bytes of a directory (0: the fixed root).
    Result readDir(uint32_t dir, std::vector<uint8_t> &bytes) const;
    // Its 8.3 entries (volume labels and long-name entries left out; "." and
    // ".." included where they are on disk).
    Result list(uint32_t dir, std::vector<Entry> &out) const;
    // The entry whose stored name is the DOS name; ENOENT when none is.
    Result lookup(uint32_t dir, const uint8_t name[11], Entry &out) const;
    // Where a slot of a directory lies in the volume.
    Result slotOffset(uint32_t dir, uint32_t index, uint64_t &at) const;
    Result writeSlot(uint32_t dir, uint32_t index, const uint8_t raw[ENTRY_SIZE]);
    // A new entry in a free slot (the directory grows by a cluster when it
    // must); raw holds the entry to write.  ENOSPC when the fixed root is full
    // or the disk is.
    Result addEntry(uint32_t dir, const uint8_t raw[ENTRY_SIZE], Entry &out);
    // Long-name entries first, then the 8.3 entry: a crash between leaves a
    // plain 8.3 file, never an orphaned long name.
    Result removeEntry(const Entry &entry);
    Result freeChain(uint32_t first);
    // Whether every cluster in use belongs to one chain alone; EIO with a
    // line naming the files that share one.
    Result chainsApart(std::string &fault) const;

    // ---- whole operations, each crash-safe
    // Gives the file of entry new contents: new clusters written, linked,
    // then the entry pointed at them, then the old chain freed.  The entry
    // gets the size, the stamp and the archive bit.
    Result replaceContents(Entry &entry, const std::string &data, uint16_t date, uint16_t time);
};

}  // namespace fat

#endif
