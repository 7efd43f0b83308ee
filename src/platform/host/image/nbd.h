// An image of a format QEMU knows (qcow2, VDI, VMDK, VHD, VHDX), served by
// a qemu-nbd of bootpad's own on a private Unix socket and reached through
// libnbd: no kernel module, mount or root.  The server is started by socket
// activation with the format named, holds QEMU's own lock on the image, and
// ends with bootpad whichever way bootpad ends (it serves one client and
// goes when that one's connection closes; a small warden process between
// them sends it SIGTERM once bootpad is gone, even killed before it
// connected).  Its own messages go to a file of its own, never to the
// terminal.  Host-only.
#ifndef BOOTPAD_FAT_NBD_H
#define BOOTPAD_FAT_NBD_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

struct nbd_handle;

namespace nbdimage {

struct Connection {
    struct nbd_handle *nbd = nullptr;
    pid_t server = -1;  // the warden that ends qemu-nbd when bootpad ends
    int alive = -1;     // bootpad's end of the warden's pipe
    uint64_t size = 0;  // of the disk the image holds
    uint32_t block = 1; // the server's smallest request (VHDX: 512)
};

// Starts qemu-nbd on the image with QEMU's driver (qcow2, vdi ...) and
// connects; false with a one-line message when qemu-nbd is missing (naming
// the package), the image is in use by another program, or QEMU refuses
// it.  shownName names the format in the messages.
bool open(const std::string &path, const char *driver, const char *shownName, Connection &c,
          std::string &error);
// Whole reads and writes; false with errno set.
bool read(const Connection &c, uint64_t at, void *buffer, size_t count);
bool write(const Connection &c, uint64_t at, const void *buffer, size_t count);
// Everything written so far made durable in the image file.
bool flush(const Connection &c);
// Disconnects and waits for qemu-nbd to write everything out and end.
void close(Connection &c);

}  // namespace nbdimage

#endif
