/*
 * Isolates each test's shared memory by a name prefix and works on the objects directly as files
 * under /dev/shm. SetUp saves the process's namespace and installs a fresh one; the helpers build
 * names and paths from it, and TearDown uses the same prefix to find leftovers before restoring
 * the saved one. Code under test must therefore create its objects between the two.
 */
#include "support/exposure/SharedMemoryFixture.h"

#include <atomic>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SharedMemoryName.h"
#include "support/common/TempFolder.h"

namespace VexaTest {

namespace {

constexpr const char* ShmFolder = "/dev/shm";
std::atomic<int> fixtures{0};

}   // namespace

void SharedMemoryFixture::SetUp()
{
    saved_ = VexaCore::Platform::SharedMemoryNamespace();
    // The process id separates processes and the counter separates tests within one, as in
    // "vxt4242-1-". The final dash keeps the prefix of test 1 from matching objects of test 10.
    namespace_ = "vxt" + std::to_string(getpid()) + "-" + std::to_string(++fixtures) + "-";
    ASSERT_TRUE(VexaCore::Platform::SetSharedMemoryNamespace(namespace_.c_str()));
}

void SharedMemoryFixture::TearDown()
{
    for (const std::string& left : ObjectsLeft()) {
        // ADD_FAILURE does not return, so the remaining objects are still removed and the
        // namespace is restored.
        ADD_FAILURE() << "shared-memory object left behind: " << left;
        unlink((std::string(ShmFolder) + "/" + left).c_str());
    }
    VexaCore::Platform::SetSharedMemoryNamespace(saved_.c_str());
}

std::string SharedMemoryFixture::ObjectPath(int number) const
{
    return ObjectPath("CorvanMemoryFile" + std::to_string(number));
}

std::string SharedMemoryFixture::ObjectPath(const std::string& name) const
{
    return std::string(ShmFolder) + "/" + namespace_ + name;
}

std::string SharedMemoryFixture::BufferName(int number)
{
    return "Global\\CorvanMemoryFile" + std::to_string(number);
}

std::vector<std::string> SharedMemoryFixture::ObjectsLeft() const
{
    std::vector<std::string> left;
    for (const std::string& entry : ListFolder(ShmFolder))
        if (entry.compare(0, namespace_.size(), namespace_) == 0)
            left.push_back(entry);
    return left;
}

bool SharedMemoryFixture::PlantObject(int number, size_t size, unsigned char fill,
                                      unsigned mode) const
{
    const std::string object = "/" + namespace_ + "CorvanMemoryFile" + std::to_string(number);
    // O_EXCL makes planting fail when the object already exists, rather than overwrite it.
    const int fd = shm_open(object.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string content(size, static_cast<char>(fill));
    const bool ok = write(fd, content.data(), size) == static_cast<ssize_t>(size) &&
        fchmod(fd, static_cast<mode_t>(mode)) == 0;
    close(fd);
    return ok;
}

std::string SharedMemoryFixture::ContentOf(const std::string& path)
{
    return ReadWholeFile(path);
}

ObjectStatus StatusOf(const std::string& path)
{
    ObjectStatus status;
    struct stat st = {};
    // Any stat failure, not just a missing path, gives the default status with exists false.
    if (stat(path.c_str(), &st) != 0)
        return status;
    status.exists = true;
    // Drops the file type and keeps the permission and special bits: 0100600 becomes 0600.
    status.mode = st.st_mode & 07777;
    status.size = st.st_size;
    status.uid = st.st_uid;
    return status;
}

}   // namespace VexaTest
