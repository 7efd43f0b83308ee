// The FAT file system of an image: see fatvolume.h.
#include "platform/host/fatvolume.h"

#include <ctype.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace fat {

namespace {

// Reads and changes a FAT12, FAT16 or FAT32 file system held at an offset inside an image file.
// Mounting decodes the boot sector, derives the layout and FAT type, and loads the first FAT copy
// into memory; it must succeed before the other volume operations can work. Lookups go from a
// directory's slots to an entry, from its first cluster to a chain, and from there to byte offsets
// in the image. Changes to the FAT are made in the memory table, with the touched sector range
// remembered until a flush writes it to each copy. Operations that allocate space write and sync
// data first, then the FAT, then the directory entry, so an entry is not written before what it
// points to.
uint16_t le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t *p)
{
    // Each byte is widened before its shift: a byte of 0x80 or more shifted left by 24 as a plain
    // int would not fit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put16(uint8_t *p, uint32_t v)
{
    // Only the low 16 bits are stored. put32 and setCluster rely on that when they pass a full
    // 32-bit value for its low half.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

bool powerOfTwo(uint32_t v)
{
    // A power of two has one bit set, so clearing the lowest set bit leaves nothing: 8 & 7 is 0,
    // but 12 & 11 is 8. Zero is refused separately, which matters because mount later divides by
    // the sectors per cluster.
    return v && !(v & (v - 1));
}

// Expects a character already in upper case, as dosName passes it; lower case letters, spaces and
// dots are refused.
bool nameChar(uint8_t c)
{
    if (c >= 128) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // first.
    return c && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

// ---- entries and names

std::string Entry::name() const
{
    std::string out;
    // A first byte of 0xE5 marks a deleted slot, so a name that really starts with that character
    // is stored with 0x05 instead. dosName does the reverse.
    for (int i = 0; i < 8 && raw[i] != ' '; i++) out += (char)(i == 0 && raw[0] == 0x05 ? 0xE5 : raw[i]);
    // The "." and ".." entries are made of dots alone and take no extension.
    if (raw[0] == '.') return out;
    if (raw[8] != ' ') {
        out += '.';
        for (int i = 8; i < 11 && raw[i] != ' '; i++) out += (char)raw[i];
    }
    return out;
}

uint32_t Entry::cluster() const
{
    // The cluster number is split: the low half is at byte 26, the high half at byte 20. Cluster
    // 0x00012345 is stored as 0x2345 and 0x0001.
    return (uint32_t)le16(raw + 26) | (uint32_t)le16(raw + 20) << 16;
}

uint32_t Entry::size() const
{
    return le32(raw + 28);
}

void Entry::setCluster(uint32_t cluster)
{
    put16(raw + 26, cluster);
    put16(raw + 20, cluster >> 16);
}

void Entry::setSize(uint32_t size)
{
    put32(raw + 28, size);
}

void Entry::setStamp(uint16_t date, uint16_t time)
{
    put16(raw + 22, time);
    put16(raw + 24, date);
}

// Builds the 11-byte upper case, space-padded form that lookup compares. Parts longer than 8 and 3
// are cut, but the cut characters must still be valid: "readme.text" gives "README  TEX". Empty
// names, names starting with a dot and names with two dots are refused. On false, out may be
// partly filled.
bool dosName(const std::string &name, uint8_t out[11])
{
    memset(out, ' ', 11);
    if (name.empty() || name[0] == '.') return false;
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string::npos) return false;
    for (size_t i = 0; i < base.size(); i++) {
        uint8_t c = (uint8_t)toupper((unsigned char)base[i]);
        if (!nameChar(c)) return false;
        if (i < 8) out[i] = c;
    }
    for (size_t i = 0; i < ext.size(); i++) {
        uint8_t c = (uint8_t)toupper((unsigned char)ext[i]);
        if (!nameChar(c)) return false;
        if (i < 3) out[8 + i] = c;
    }
    if (out[0] == 0xE5) out[0] = 0x05;
    return true;
}

// Packs local time in FAT form: the date holds years since 1980, month and day, the time holds
// hours, minutes and two-second units. 5 March 2024, 14:30:45 gives date 44<<9 | 3<<5 | 5 = 0x5865
// and time 14<<11 | 30<<5 | 22 = 0x73D6. The odd second is lost.
void packStamp(time_t when, uint16_t &date, uint16_t &time)
{
    struct tm t;
    // Times before 1980, or ones that cannot be converted, become midnight on 1 January 1980, the
    // earliest valid stamp.
    if (!localtime_r(&when, &t) || t.tm_year < 80) {
        date = (uint16_t)(1 << 5 | 1);
        time = 0;
        return;
    }
    // Seven bits of year end at 2107, so later times are held at its last representable moment,
    // 23:59:58 on 31 December.
    if (t.tm_year > 207) {
        date = (uint16_t)(127 << 9 | 12 << 5 | 31);
        time = (uint16_t)(23 << 11 | 59 << 5 | 29);
        return;
    }
    date = (uint16_t)((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    time = (uint16_t)(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

time_t unpackStamp(uint16_t date, uint16_t time)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = (date >> 9) + 80;
    // A zero month or day, as in an entry that was never stamped, counts as 1; otherwise mktime
    // would carry it back into the previous month or year.
    t.tm_mon = std::max(1, (date >> 5) & 15) - 1;
    t.tm_mday = std::max(1, date & 31);
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 63;
    t.tm_sec = (time & 31) * 2;
    // The stamp does not record daylight saving time, so mktime is left to work it out.
    t.tm_isdst = -1;
    return mktime(&t);
}

// ---- boot sector

bool Volume::mount(int imageFd, uint64_t at, uint64_t usable, std::string &error)
{
    fd = imageFd;
    offset = at;
    limit = usable;
    uint8_t b[512];
    if (!readBytes(0, b, sizeof b)) {
        error = "cannot read the boot sector";
        return false;
    }
    bytesPerSector = le16(b + 11);
    sectorsPerCluster = b[13];
    reservedSectors = le16(b + 14);
    fatCount = b[16];
    rootEntries = le16(b + 17);
    // The 16-bit sector count is zero when the volume is too large for it, and the 32-bit field is
    // used instead. The FAT size on the next line works the same way.
    totalSectors = le16(b + 19) ? le16(b + 19) : le32(b + 32);
    fatSectors = le16(b + 22) ? le16(b + 22) : le32(b + 36);
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !powerOfTwo(bytesPerSector) ||
        !powerOfTwo(sectorsPerCluster) || reservedSectors == 0 || fatCount == 0 || fatCount > 4 ||
        fatSectors == 0 || totalSectors == 0 || (b[21] != 0xF0 && b[21] < 0xF8)) {
        error = "no FAT file system there (the boot sector is not one)";
        return false;
    }
    // Rounded up to whole sectors. With 512-byte sectors and 32-byte entries, 224 root entries
    // take 14 sectors; one reserved sector and two FATs of 9 then put the root at sector 19 and
    // the data at 33.
    uint32_t rootSectors = (rootEntries * ENTRY_SIZE + bytesPerSector - 1) / bytesPerSector;
    firstRootSector = reservedSectors + fatCount * fatSectors;
    firstDataSector = firstRootSector + rootSectors;
    if (firstDataSector >= totalSectors) {
        error = "the boot sector's layout leaves no room for data";
        return false;
    }
    clusterCount = (totalSectors - firstDataSector) / sectorsPerCluster;
    // The cluster count alone decides the FAT type, not any label in the boot sector. A floppy of
    // 2880 sectors with data from sector 33 and one sector per cluster has 2847 clusters, so it is
    // FAT12.
    type = clusterCount < 4085 ? 12 : clusterCount < 65525 ? 16 : 32;
    if (type == 32) {
        rootCluster = le32(b + 44);
        fsInfoSector = le16(b + 48);
        // On FAT32 the root directory is an ordinary cluster chain, so a fixed root area must not
        // exist as well.
        if (rootEntries != 0 || !validCluster(rootCluster)) {
            error = "the FAT32 boot sector is damaged";
            return false;
        }
    }
    // The FAT may not claim more clusters than it has room for.
    uint64_t entries = (uint64_t)fatSectors * bytesPerSector * 2 / (type == 12 ? 3 : type / 8);
    if (entries < clusterCount + 2) clusterCount = (uint32_t)std::max<uint64_t>(entries, 2) - 2;
    if (limit && (uint64_t)totalSectors * bytesPerSector > limit) {
        error = "the file system is larger than the image";
        return false;
    }
    table.assign((size_t)fatSectors * bytesPerSector, 0);
    if (!readBytes((uint64_t)reservedSectors * bytesPerSector, table.data(), table.size())) {
        error = "cannot read the FAT";
        return false;
    }
    freeCount = 0;
    // Cluster numbers start at 2, so the last one is clusterCount + 1. The free count comes from
    // the table itself, not from the figure stored in the FSInfo sector.
    for (uint32_t c = 2; c < clusterCount + 2; c++)
        if (next(c) == 0) freeCount++;
    nextFree = 2;
    fsInfo = false;
    if (type == 32 && fsInfoSector && fsInfoSector < reservedSectors) {
        uint8_t s[512];
        // The FSInfo sector is used only if its signatures match. Otherwise fsInfo stays false and
        // flush will not write there.
        if (readBytes((uint64_t)fsInfoSector * bytesPerSector, s, sizeof s) &&
            le32(s) == 0x41615252 && le32(s + 484) == 0x61417272 && le32(s + 508) == 0xAA550000) {
            fsInfo = true;
            uint32_t hint = le32(s + 492);
            // The stored hint is only a place to start searching; if it is out of range, the
            // search starts at cluster 2.
            if (validCluster(hint)) nextFree = hint;
        }
    }
    dirty = false;
    noteTimes();
    return true;
}

// ---- the FAT

uint32_t Volume::next(uint32_t c) const
{
    if (type == 12) {
        // FAT12 packs two 12-bit entries into three bytes. Entry 2 starts at byte 3 and entry 3 at
        // byte 4, sharing byte 4: the even entry takes the low 12 bits of its pair, the odd one
        // the high 12.
        size_t at = c + c / 2;
        if (at + 1 >= table.size()) return 0xFFF;
        uint32_t v = le16(&table[at]);
        return c & 1 ? v >> 4 : v & 0xFFF;
    }
    if (type == 16) return (size_t)c * 2 + 1 < table.size() ? le16(&table[(size_t)c * 2]) : 0xFFFF;
    return (size_t)c * 4 + 3 < table.size() ? le32(&table[(size_t)c * 4]) & 0x0FFFFFFF : 0x0FFFFFFF;
}

// Changes the table in memory only and keeps freeCount and the dirty sector range in step with it.
// Nothing reaches the image until flush.
void Volume::setNext(uint32_t c, uint32_t value)
{
    uint32_t old = next(c);
    size_t at, width;
    if (type == 12) {
        at = c + c / 2;
        width = 2;
        uint32_t v = le16(&table[at]);
        // The four bits that belong to the neighbouring entry are kept.
        v = c & 1 ? (v & 0x000F) | (value & 0xFFF) << 4 : (v & 0xF000) | (value & 0xFFF);
        put16(&table[at], v);
    } else if (type == 16) {
        at = (size_t)c * 2;
        width = 2;
        put16(&table[at], value);
    } else {
        at = (size_t)c * 4;
        width = 4;
        // The top four bits are reserved: kept as they are.
        put32(&table[at], (le32(&table[at]) & 0xF0000000) | (value & 0x0FFFFFFF));
    }
    if (old == 0 && value != 0) freeCount--;
    if (old != 0 && value == 0) freeCount++;
    // A FAT12 entry can straddle two sectors: with 512-byte sectors, entry 341 occupies bytes 511
    // and 512, so sectors 0 and 1 both need writing.
    uint32_t first = (uint32_t)(at / bytesPerSector), last = (uint32_t)((at + width - 1) / bytesPerSector);
    if (!dirty) {
        dirtyFirst = first;
        dirtyLast = last;
        dirty = true;
    }
    dirtyFirst = std::min(dirtyFirst, first);
    dirtyLast = std::max(dirtyLast, last);
}

bool Volume::endOfChain(uint32_t value) const
{
    // Any value in the top eight of the range ends a chain, so all are accepted on reading, while
    // endMark supplies the one that is written.
    return value >= (type == 12 ? 0xFF8u : type == 16 ? 0xFFF8u : 0x0FFFFFF8u);
}

uint32_t Volume::endMark() const
{
    return type == 12 ? 0xFFF : type == 16 ? 0xFFFF : 0x0FFFFFFF;
}

// Collects the clusters of a chain in order. A first cluster of 0 means an empty file and gives an
// empty list; a damaged chain fails with EIO.
bool Volume::chain(uint32_t first, std::vector<uint32_t> &out) const
{
    out.clear();
    if (first == 0) return true;
    uint32_t c = first;
    while (true) {
        // A chain with more links than the volume has clusters must repeat one, so the size test
        // is what stops a loop in the FAT.
        if (!validCluster(c) || out.size() > clusterCount) {
            errno = EIO;
            return false;
        }
        out.push_back(c);
        uint32_t n = next(c);
        if (endOfChain(n)) return true;
        c = n;
    }
}

// Finds count free clusters but does not reserve them: they stay free until the caller links them
// with setNext, so a second call before that can return the same ones.
bool Volume::findFree(uint32_t count, std::vector<uint32_t> &out) const
{
    out.clear();
    if (count > freeCount) {
        errno = ENOSPC;
        return false;
    }
    uint32_t c = validCluster(nextFree) ? nextFree : 2;
    for (uint32_t seen = 0; seen < clusterCount && out.size() < count; seen++) {
        if (next(c) == 0) out.push_back(c);
        // Wraps from the last cluster to the first. With 10 clusters, numbered 2 to 11, a search
        // from 10 visits 10, 11, 2, 3 and so on, each at most once.
        c = c + 1 < clusterCount + 2 ? c + 1 : 2;
    }
    if (out.size() < count) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool Volume::flush()
{
    if (!dirty) return true;
    size_t from = (size_t)dirtyFirst * bytesPerSector;
    size_t bytes = (size_t)(dirtyLast - dirtyFirst + 1) * bytesPerSector;
    // The last copy first: a crash between copies leaves the first, the one
    // a disk check trusts, as it was.
    for (uint32_t copy = fatCount; copy-- > 0;) {
        uint64_t at = ((uint64_t)reservedSectors + (uint64_t)copy * fatSectors) * bytesPerSector + from;
        // A failed write leaves dirty set, so a later flush writes the whole range to each copy
        // again.
        if (!writeBytes(at, &table[from], bytes)) return false;
    }
    dirty = false;
    // The free count is at byte 488 of the FSInfo sector and the next-free hint at 492, so one
    // eight-byte write covers both.
    if (fsInfo) {
        uint8_t hint[8];
        put32(hint, freeCount);
        put32(hint + 4, nextFree);
        if (!writeBytes((uint64_t)fsInfoSector * bytesPerSector + 488, hint, sizeof hint)) return false;
    }
    return true;
}

void Volume::noteTimes()
{
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    seenModified = st.st_mtim;
    seenChanged = st.st_ctim;
}

// Syncs the image, then records its new times, so that changedElsewhere does not take this
// volume's own writes for someone else's. Writes should therefore be followed by a sync.
bool Volume::sync()
{
    // EINVAL means the descriptor does not support syncing and EROFS that it is read-only; neither
    // counts as a failed write.
    bool ok = fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS;
    noteTimes();
    return ok;
}

// Compares the image's modification and status times with those last noted, down to the
// nanosecond. If the times cannot be read, it reports no change.
bool Volume::changedElsewhere() const
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return st.st_mtim.tv_sec != seenModified.tv_sec || st.st_mtim.tv_nsec != seenModified.tv_nsec ||
           st.st_ctim.tv_sec != seenChanged.tv_sec || st.st_ctim.tv_nsec != seenChanged.tv_nsec;
}

// ---- data

bool Volume::readBytes(uint64_t at, void *buffer, size_t count) const
{
    uint8_t *p = (uint8_t *)buffer;
    while (count) {
        // One call may return fewer bytes than asked, so the loop goes on until the count is met.
        // Positions are relative to the start of the volume, and offset turns them into image
        // positions.
        ssize_t n = pread(fd, p, count, (off_t)(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A sparse or short image reads as zeros past its end.
        if (n == 0) {
            memset(p, 0, count);
            return true;
        }
        p += n;
        at += (uint64_t)n;
        count -= (size_t)n;
    }
    return true;
}

bool Volume::writeBytes(uint64_t at, const void *buffer, size_t count)
{
    // Refuses any write past the usable length, so a volume inside a larger image cannot write
    // over what follows it.
    if (limit && at + count > limit) {
        errno = ENOSPC;
        return false;
    }
    const uint8_t *p = (const uint8_t *)buffer;
    while (count) {
        ssize_t n = pwrite(fd, p, count, (off_t)(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes does not set errno, so it is set here for callers that look at
            // it.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        at += (uint64_t)n;
        count -= (size_t)n;
    }
    return true;
}

uint64_t Volume::clusterOffset(uint32_t cluster) const
{
    // Data clusters are numbered from 2, so the argument must be at least 2. With data at sector
    // 33, one sector per cluster and 512-byte sectors, cluster 5 starts at (33 + 3) * 512 = 18432.
    return ((uint64_t)firstDataSector + (uint64_t)(cluster - 2) * sectorsPerCluster) * bytesPerSector;
}

// Reads from a file whose chain the caller has already collected. Returns the bytes read, 0 at or
// past the end, or -1 with errno set if the chain is shorter than the size calls for.
long Volume::readFile(const std::vector<uint32_t> &clusters, uint32_t size, uint64_t position,
                      void *buffer, size_t count) const
{
    if (position >= size) return 0;
    count = (size_t)std::min<uint64_t>(count, size - position);
    uint32_t cs = clusterBytes();
    size_t done = 0;
    while (done < count) {
        uint64_t at = position + done;
        size_t index = (size_t)(at / cs);
        if (index >= clusters.size()) {
            errno = EIO;
            return -1;
        }
        size_t within = (size_t)(at % cs);
        // Each piece stops at a cluster boundary, since neighbouring clusters of a file may be far
        // apart. With 2048-byte clusters, 2000 bytes from position 3000 are read as 1096 from
        // index 1 and 904 from index 2.
        size_t piece = std::min<size_t>(count - done, cs - within);
        if (!readBytes(clusterOffset(clusters[index]) + within, (uint8_t *)buffer + done, piece)) return -1;
        done += piece;
    }
    return (long)done;
}

// ---- directories

bool Volume::readDir(uint32_t dir, std::vector<uint8_t> &bytes) const
{
    // Directory 0 means the fixed root area of FAT12 and FAT16. On FAT32 that area is empty, so
    // its root has to be named by its cluster number.
    if (dir == 0) {
        bytes.assign((size_t)rootEntries * ENTRY_SIZE, 0);
        return readBytes((uint64_t)firstRootSector * bytesPerSector, bytes.data(), bytes.size());
    }
    std::vector<uint32_t> clusters;
    if (!chain(dir, clusters)) return false;
    bytes.assign(clusters.size() * clusterBytes(), 0);
    for (size_t i = 0; i < clusters.size(); i++)
        if (!readBytes(clusterOffset(clusters[i]), &bytes[i * clusterBytes()], clusterBytes()))
            return false;
    return true;
}

// Returns the live short entries with their slot numbers, leaving out deleted slots and volume
// labels. Long names are not decoded; only the first slot of each is noted, so that removeEntry
// can clear them along with the entry.
bool Volume::list(uint32_t dir, std::vector<Entry> &out) const
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readDir(dir, bytes)) return false;
    uint32_t longStart = 0;
    bool inLong = false;
    for (uint32_t i = 0; (size_t)(i + 1) * ENTRY_SIZE <= bytes.size(); i++) {
        const uint8_t *e = &bytes[(size_t)i * ENTRY_SIZE];
        // A zero first byte means that neither this slot nor any later one is in use.
        if (e[0] == 0) break;
        if (e[0] == 0xE5) {
            inLong = false;
            continue;
        }
        // Tested before the label attribute because the long-name attribute includes the label
        // bit. Long-name slots come before their short entry, and 0x40 marks the first of a set:
        // long slots 4 and 5 followed by a short entry in 6 give longNameFirst 4.
        if ((e[11] & 0x3F) == ATTR_LONG_NAME) {
            if (!inLong || (e[0] & 0x40)) longStart = i;
            inLong = true;
            continue;
        }
        if (e[11] & ATTR_LABEL) {
            inLong = false;
            continue;
        }
        Entry entry;
        memcpy(entry.raw, e, ENTRY_SIZE);
        entry.slot.dir = dir;
        entry.slot.index = i;
        entry.longNameFirst = inLong ? longStart : i;
        inLong = false;
        out.push_back(entry);
    }
    return true;
}

// Compares the raw 11-byte form from dosName. The result is an error code, 0 when found, and out
// is written only then.
int Volume::lookup(uint32_t dir, const uint8_t name[11], Entry &out) const
{
    std::vector<Entry> entries;
    if (!list(dir, entries)) return EIO;
    for (const Entry &e : entries)
        if (memcmp(e.raw, name, 11) == 0) {
            out = e;
            return 0;
        }
    return ENOENT;
}

// Turns a slot number into a volume offset. A subdirectory's chain is walked again on each call,
// so a cluster just added by addEntry is found.
bool Volume::slotOffset(uint32_t dir, uint32_t index, uint64_t &at) const
{
    uint64_t byte = (uint64_t)index * ENTRY_SIZE;
    if (dir == 0) {
        if (index >= rootEntries) {
            errno = EIO;
            return false;
        }
        at = (uint64_t)firstRootSector * bytesPerSector + byte;
        return true;
    }
    std::vector<uint32_t> clusters;
    if (!chain(dir, clusters)) return false;
    size_t n = (size_t)(byte / clusterBytes());
    if (n >= clusters.size()) {
        errno = EIO;
        return false;
    }
    at = clusterOffset(clusters[n]) + byte % clusterBytes();
    return true;
}

bool Volume::writeSlot(uint32_t dir, uint32_t index, const uint8_t raw[ENTRY_SIZE])
{
    uint64_t at;
    return slotOffset(dir, index, at) && writeBytes(at, raw, ENTRY_SIZE);
}

// Puts the entry into the first deleted or unused slot, adding a cluster to a full subdirectory.
// Returns 0 or an error code. It does not check for an existing entry of the same name; the caller
// must.
int Volume::addEntry(uint32_t dir, const uint8_t raw[ENTRY_SIZE], Entry &out)
{
    std::vector<uint8_t> bytes;
    if (!readDir(dir, bytes)) return EIO;
    uint32_t slots = (uint32_t)(bytes.size() / ENTRY_SIZE), index = 0;
    while (index < slots && bytes[(size_t)index * ENTRY_SIZE] != 0 &&
           bytes[(size_t)index * ENTRY_SIZE] != 0xE5)
        index++;
    if (index == slots) {
        // The fixed root area cannot grow.
        if (dir == 0) return ENOSPC;
        // One more cluster, zeroed on the disk before the chain takes it in.
        std::vector<uint32_t> clusters, fresh;
        if (!chain(dir, clusters)) return EIO;
        if (!findFree(1, fresh)) return ENOSPC;
        std::vector<uint8_t> zeros(clusterBytes(), 0);
        // Old contents in the new cluster would otherwise be read as directory entries, because
        // list goes on until it meets a zero first byte.
        if (!writeBytes(clusterOffset(fresh[0]), zeros.data(), zeros.size()) || !sync()) return EIO;
        setNext(fresh[0], endMark());
        setNext(clusters.back(), fresh[0]);
        nextFree = fresh[0] + 1;
        if (!flush() || !sync()) return EIO;
    }
    if (!writeSlot(dir, index, raw) || !sync()) return EIO;
    memcpy(out.raw, raw, ENTRY_SIZE);
    out.slot.dir = dir;
    out.slot.index = index;
    // The new entry has no long name, so its run of slots starts and ends with itself.
    out.longNameFirst = index;
    return 0;
}

// Marks the entry and its long-name slots as deleted. The file's clusters stay allocated; freeing
// them is a separate call to freeChain.
bool Volume::removeEntry(const Entry &entry)
{
    // The short entry is the last slot written, so a failure part way through leaves the file
    // listed under its short name.
    for (uint32_t i = entry.longNameFirst; i <= entry.slot.index; i++) {
        uint8_t raw[ENTRY_SIZE];
        if (i == entry.slot.index)
            memcpy(raw, entry.raw, ENTRY_SIZE);
        else {
            std::vector<uint8_t> bytes;
            if (!readDir(entry.slot.dir, bytes) || (size_t)(i + 1) * ENTRY_SIZE > bytes.size()) return false;
            memcpy(raw, &bytes[(size_t)i * ENTRY_SIZE], ENTRY_SIZE);
        }
        raw[0] = 0xE5;
        if (!writeSlot(entry.slot.dir, i, raw)) return false;
    }
    return sync();
}

// The whole chain is collected before any link is cleared, since clearing a link loses the way to
// the next cluster, and a damaged chain is refused before the table changes.
bool Volume::freeChain(uint32_t first)
{
    std::vector<uint32_t> clusters;
    if (!chain(first, clusters)) return false;
    for (uint32_t c : clusters) setNext(c, 0);
    return flush() && sync();
}

// ---- whole operations

int Volume::replaceContents(Entry &entry, const std::string &data, uint16_t date, uint16_t time)
{
    // A FAT directory entry holds a size below 4 GiB; the casts below rely on it.
    if (data.size() > 0xFFFFFFFFu) return EFBIG;
    uint32_t cs = clusterBytes();
    // Rounded up: 5000 bytes need three clusters of 2048. Empty data needs none, and the entry
    // then gets first cluster 0.
    uint32_t count = (uint32_t)((data.size() + cs - 1) / cs);
    std::vector<uint32_t> fresh;
    if (!findFree(count, fresh)) return ENOSPC;
    std::vector<uint8_t> piece(cs);
    for (uint32_t i = 0; i < count; i++) {
        size_t from = (size_t)i * cs, n = std::min<size_t>(cs, data.size() - from);
        memcpy(piece.data(), data.data() + from, n);
        // The tail of the last cluster is zeroed so that bytes of the previous piece are not
        // written after the end of the data.
        memset(piece.data() + n, 0, cs - n);
        if (!writeBytes(clusterOffset(fresh[i]), piece.data(), cs)) return errno == ENOSPC ? ENOSPC : EIO;
    }
    // The data must be on the disk before the FAT links to it.
    if (count && !sync()) return EIO;
    for (uint32_t i = 0; i < count; i++) setNext(fresh[i], i + 1 < count ? fresh[i + 1] : endMark());
    if (count) {
        nextFree = fresh.back() + 1;
        if (!flush() || !sync()) return EIO;
    }
    uint32_t old = entry.cluster();
    Entry updated = entry;
    updated.setCluster(count ? fresh[0] : 0);
    updated.setSize((uint32_t)data.size());
    updated.setStamp(date, time);
    updated.raw[11] |= ATTR_ARCH;
    // This single slot write is the switch: the new cluster, size and stamp take effect together.
    if (!writeSlot(updated.slot.dir, updated.slot.index, updated.raw) || !sync()) return EIO;
    // Updated before the old chain is freed, so if freeing fails with EIO the caller's entry still
    // matches the one on disk, which already has the new contents.
    entry = updated;
    if (old && !freeChain(old)) return EIO;
    return 0;
}

}  // namespace fat
