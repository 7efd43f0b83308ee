// The headless run's drive C: on the host's file layer.
#include "platform/host/headless/drive.h"

#include "platform/host/fs/fs.h"

namespace headlessdrive {

void reset() { hostfs::reset(); }

void setUp(const std::string &hostFolder)
{
    hostfs::resetHandles();
    hostfs::setUpDrives(hostFolder);
}

bool useImage(const std::string &path, int partition, std::string &problem, bool readOnly)
{
    return hostfs::useImage(path, partition, problem, readOnly);
}

void hold()
{
    std::string busy;
    hostfs::holdDrive(busy);
}

}  // namespace headlessdrive
