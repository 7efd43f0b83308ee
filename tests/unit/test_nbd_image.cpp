// Images of the emulators' formats: named from their magic bytes (files
// made by qemu-img itself), and served by a qemu-nbd of bootpad's own,
// read and written through it, checked by converting back with qemu-img.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/image/format.h"
#include "platform/host/image/nbd.h"
#include "support/images.h"
#include "support/scenario.h"

namespace {

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would run on.
#define QEMU_REQUIRED()                                                   \
    do {                                                                  \
        if (!images::qemuAvailable()) GTEST_SKIP() << "qemu-utils missing"; \
    } while (0)

std::string fileBytes(const std::string &path)
{
    // Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

imageformat::Format formatOf(const std::string &path)
{
    std::string bytes = fileBytes(path);
    const uint8_t *p = (const uint8_t *)bytes.data();
    // Detection gets at most the first 4,096 bytes and, from 1,024 bytes up, the last 512 as a
    // possible footer; for the floppy that is offset 1,474,048. The bytes are gone when this
    // returns, so the name in the result must not point into them.
    return imageformat::detect(p, std::min<size_t>(bytes.size(), 4096),
                               bytes.size() >= 1024 ? p + bytes.size() - 512 : nullptr);
}

TEST(ImageFormat, EachFormatIsNamedFromTheBytesQemuImgWrites)
{
    QEMU_REQUIRED();
    scenario::Folder folder;
    images::Image raw = images::make(images::FLOPPY_FAT12, folder.path("floppy.img"));
    // No qemu name means the image is not one to hand to qemu-nbd.
    EXPECT_EQ(formatOf(raw.path).qemuName, nullptr);
    for (const images::FormatCase &f : images::EMULATOR_FORMATS) {
        SCOPED_TRACE(f.format);
        std::string image = images::convert(raw, f.format, folder.path(std::string("floppy.") + f.format));
        const char *name = formatOf(image).qemuName;
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, f.format);
    }
    // A fixed VHD is raw sectors with a footer: bootpad reads it itself.
    std::string fixed = folder.path("fixed.vhd");
    // force_size keeps the floppy's exact size, where qemu-img would otherwise round it to a disk
    // geometry.
    images::shell("qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on " +
                  images::quote(raw.path) + " " + images::quote(fixed));
    EXPECT_EQ(formatOf(fixed).qemuName, nullptr);
    std::string foot = fileBytes(fixed).substr(fileBytes(fixed).size() - 512);
    EXPECT_TRUE(imageformat::fixedVhdFooter((const uint8_t *)foot.data()));
    // The text descriptor of a VMDK split into extents.
    std::string descriptor = "# Disk DescriptorFile\nversion=1\ncreateType=\"monolithicFlat\"\n";
    // Neither the extents nor a footer are there: the text at the start has to be enough.
    EXPECT_STREQ(imageformat::detect((const uint8_t *)descriptor.data(), descriptor.size(), nullptr).qemuName,
                 "vmdk");
}

#ifdef BOOTPAD_LIBNBD

// qcow2 takes requests of any size; VHDX wants whole sectors, so a write
// of a few bytes is made one.
TEST(NbdImage, ReadAndWrittenThroughQemuNbdWhichEndsAtClose)
{
    QEMU_REQUIRED();
    scenario::Folder folder;
    images::Image raw = images::make(images::FLOPPY_FAT12, folder.path("floppy.img"));
    for (const char *format : {"qcow2", "vhdx"}) {
        SCOPED_TRACE(format);
        std::string image = images::convert(raw, format, folder.path(std::string("floppy.") + format));
        nbdimage::Connection c;
        std::string error;
        ASSERT_TRUE(nbdimage::open(image, format, format, c, error)) << error;
        // A 1.44 MB floppy, 2,880 sectors of 512 bytes.
        EXPECT_EQ(c.size, 1474560u);
        // While the connection is open, a server process for this image can be found.
        EXPECT_NE(images::serversOf(image), "");
        std::string rawBytes = fileBytes(raw.path), boot(512, '\0');
        ASSERT_TRUE(nbdimage::read(c, 0, &boot[0], boot.size()));
        EXPECT_EQ(boot, rawBytes.substr(0, 512));
        // More than one request's worth is split; the last sectors are reached.
        std::string all(c.size, '\0');
        ASSERT_TRUE(nbdimage::read(c, 0, &all[0], all.size()));
        EXPECT_EQ(all, rawBytes);
        std::string piece = "written through qemu-nbd";
        // Offset 1,473,560 is byte 24 of sector 2,878 and the 24 bytes end at byte 48, so neither
        // end lies on a sector boundary.
        ASSERT_TRUE(nbdimage::write(c, 1474560 - 1000, piece.data(), piece.size()));
        std::string again(piece.size() + 2, '\0');
        // Reads one byte more on each side, to show that the write left its neighbours in the
        // sector alone.
        ASSERT_TRUE(nbdimage::read(c, 1474560 - 1001, &again[0], again.size()));
        EXPECT_EQ(again, rawBytes.substr(1474560 - 1001, 1) + piece + rawBytes.substr(1474560 - 1000 + piece.size(), 1));
        ASSERT_TRUE(nbdimage::flush(c));
        char past[16];
        // Only 8 of the 16 bytes lie inside the image; such a read must fail as a whole rather
        // than come back short.
        EXPECT_FALSE(nbdimage::read(c, 1474560 - 8, past, sizeof past));
        // The server has to be gone before qemu-img checks and converts the file below, since it
        // holds the image while it runs.
        nbdimage::close(c);
        EXPECT_EQ(c.nbd, nullptr);
        EXPECT_EQ(images::serversOf(image), "") << "qemu-nbd ends when bootpad lets the image go";
        EXPECT_EQ(images::qemuCheck(image, format), "");
        images::Image back = images::convertBack(image, format, raw, folder.path("back.img"));
        // Apart from the piece, the image must still equal the raw floppy. The replacement changes
        // this round's copy in memory, not the raw file the next format is made from.
        EXPECT_EQ(fileBytes(back.path), rawBytes.replace(1474560 - 1000, piece.size(), piece));
    }
}

// VMDK's descriptor forms: a text file naming its extents beside it, as
// VMware splits a disk.
TEST(NbdImage, AVmdkDescriptorIsReadThroughItsExtents)
{
    QEMU_REQUIRED();
    scenario::Folder folder;
    images::Image raw = images::make(images::FLOPPY_FAT12, folder.path("floppy.img"));
    // Both write a text descriptor with the data in files beside it: one flat extent, or sparse
    // ones. The image is named after its subformat, so the second round does not meet the files of
    // the first.
    for (const char *subformat : {"monolithicFlat", "twoGbMaxExtentSparse"}) {
        SCOPED_TRACE(subformat);
        std::string image = folder.path(std::string(subformat) + ".vmdk");
        images::shell("qemu-img convert -f raw -O vmdk -o subformat=" + std::string(subformat) + " " +
                      images::quote(raw.path) + " " + images::quote(image));
        // The real descriptor must be recognised from its text, as it has no binary header.
        ASSERT_STREQ(formatOf(image).qemuName, "vmdk");
        nbdimage::Connection c;
        std::string error;
        ASSERT_TRUE(nbdimage::open(image, "vmdk", "VMDK", c, error)) << error;
        std::string all(c.size, '\0');
        ASSERT_TRUE(nbdimage::read(c, 0, &all[0], all.size()));
        EXPECT_EQ(all, fileBytes(raw.path));
        nbdimage::close(c);
    }
}

TEST(NbdImage, AnImageHeldElsewhereIsRefusedInOneLine)
{
    QEMU_REQUIRED();
    scenario::Folder folder;
    images::Image raw = images::make(images::FLOPPY_FAT12, folder.path("floppy.img"));
    std::string image = images::convert(raw, "vdi", folder.path("floppy.vdi"));
    nbdimage::Connection first, second;
    std::string error;
    ASSERT_TRUE(nbdimage::open(image, "vdi", "VirtualBox VDI", first, error)) << error;
    // The first connection's server still holds the image, so a second one is turned away.
    EXPECT_FALSE(nbdimage::open(image, "vdi", "VirtualBox VDI", second, error));
    EXPECT_EQ(error, image + " is in use by another program; shut the emulator down first");
    nbdimage::close(first);
    EXPECT_EQ(images::serversOf(image), "");
    // The connection whose open failed is used again: a failed open must leave it fit for another
    // try, and closing the first must have freed the image.
    ASSERT_TRUE(nbdimage::open(image, "vdi", "VirtualBox VDI", second, error)) << error;
    nbdimage::close(second);
}

TEST(NbdImage, WhatQemuRefusesAndAMissingQemuNbdAreOneLineEach)
{
    QEMU_REQUIRED();
    scenario::Folder folder;
    // The qcow2 magic and version 3, then filler up to 4,096 bytes: enough to pass for qcow2, with
    // a header that makes no sense. The length 8 is given because the literal holds zeros, at
    // which the string would otherwise end.
    std::string bad = std::string("QFI\xfb\0\0\0\3", 8) + std::string(4088, '\x55');
    folder.write("bad.qcow2", bad);
    nbdimage::Connection c;
    std::string error;
    EXPECT_FALSE(nbdimage::open(folder.path("bad.qcow2"), "qcow2", "qcow2", c, error));
    // Searching backwards from position 0 finds the text only at the very start, so this tests the
    // prefix. What follows is the reason, whose wording is left open.
    EXPECT_EQ(error.rfind("cannot open the qcow2 image " + folder.path("bad.qcow2") + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // A refused image must leave no server behind, and the file must keep its bytes.
    EXPECT_EQ(images::serversOf(folder.path("bad.qcow2")), "");
    EXPECT_EQ(fileBytes(folder.path("bad.qcow2")), bad);

    const char *path = getenv("PATH");
    // Copied because setenv may make the pointer from getenv invalid.
    std::string saved = path ? path : "";
    // The scratch folder holds no qemu-nbd, so the search for it fails. PATH belongs to the whole
    // process, so it is put back right after the call, and the check between is an EXPECT, which
    // does not leave the test early.
    setenv("PATH", folder.root().c_str(), 1);
    EXPECT_FALSE(nbdimage::open(folder.path("bad.qcow2"), "qcow2", "qcow2", c, error));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(error, folder.path("bad.qcow2") +
                         " is a qcow2 image, which bootpad opens through qemu-nbd: install the package qemu-utils");
}

#endif

}  // namespace
