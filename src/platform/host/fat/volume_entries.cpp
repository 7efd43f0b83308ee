// The FAT volume's directory entries, DOS names and date stamps.
#include <ctype.h>
#include <string.h>
#include <time.h>

#include "platform/host/fat/volume_internal.h"

namespace fat {

namespace {

// Expects a character already in upper case; lower case is refused. The test for zero is needed
// because strchr would find the string's own terminator.
bool nameChar(uint8_t c)
{
    if (c >= 128) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

// ---- entries and names

std::string Entry::name() const
{
    std::string out;
    // A first byte equal to NAME_FREE would mark the slot free, so such a name is stored with
    // NAME_E5 there; dosName does the reverse.
    for (int i = 0; i < 8 && raw[i] != ' '; i++) out += (char)(i == 0 && raw[0] == NAME_E5 ? (uint8_t)NAME_FREE : raw[i]);
    if (raw[0] == '.') return out;
    if (raw[8] != ' ') {
        out += '.';
        for (int i = 8; i < 11 && raw[i] != ' '; i++) out += (char)raw[i];
    }
    return out;
}

uint32_t Entry::cluster() const
{
    return (uint32_t)le16(raw + DIR_CLUSTER_LOW) | (uint32_t)le16(raw + DIR_CLUSTER_HIGH) << 16;
}

uint32_t Entry::size() const
{
    return le32(raw + DIR_SIZE);
}

void Entry::setCluster(uint32_t cluster)
{
    put16(raw + DIR_CLUSTER_LOW, cluster);
    put16(raw + DIR_CLUSTER_HIGH, cluster >> 16);
}

void Entry::setSize(uint32_t size)
{
    put32(raw + DIR_SIZE, size);
}

void Entry::setStamp(uint16_t date, uint16_t time)
{
    put16(raw + DIR_TIME, time);
    put16(raw + DIR_DATE, date);
}

// Builds the padded on-disk name, cutting the base to 8 characters and the extension to 3:
// "longfilename.text" becomes "LONGFILETEX". Characters past the cut must still be valid. A
// leading dot or a second dot is refused, and out may be partly filled on false.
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
    if (out[0] == NAME_FREE) out[0] = NAME_E5;
    return true;
}

// Local time in two-second steps: 15 March 2024, 13:45:30 gives date 0x586F and time 0x6DAF. The
// year has seven bits counted from 1980, so moments outside 1980 to 2107 are clamped to the
// nearest end.
void packStamp(time_t when, uint16_t &date, uint16_t &time)
{
    struct tm t;
    if (!localtime_r(&when, &t) || t.tm_year < 80) {
        date = (uint16_t)(1 << 5 | 1);
        time = 0;
        return;
    }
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
    // A zero month or day is raised to 1; mktime would otherwise step back into the month before.
    t.tm_mon = std::max(1, (date >> 5) & 15) - 1;
    t.tm_mday = std::max(1, date & 31);
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 63;
    t.tm_sec = (time & 31) * 2;
    // Lets mktime work out whether summer time applies.
    t.tm_isdst = -1;
    return mktime(&t);
}

}  // namespace fat
