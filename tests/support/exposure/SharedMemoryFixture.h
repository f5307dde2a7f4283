#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VexaTest {

// A fixture for tests of named shared memory: each test gets a namespace of its own (so that
// parallel tests and other runs on the machine never meet), made the process's namespace for
// the test and restored after. At teardown it fails the test for every object of its namespace
// still under /dev/shm, and removes them.
class SharedMemoryFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& Namespace() const { return namespace_; }
    // "/dev/shm/<namespace>CorvanMemoryFile<number>", the object behind a buffer's name.
    std::string ObjectPath(int number) const;
    std::string ObjectPath(const std::string& name) const;
    // "Global\CorvanMemoryFile<number>".
    static std::string BufferName(int number);
    // The names under /dev/shm that belong to this test's namespace.
    std::vector<std::string> ObjectsLeft() const;
    // Makes the object behind BufferName(number) directly, as another process or a crashed run
    // would: size bytes of fill, the given mode. Removed at teardown like any other.
    bool PlantObject(int number, size_t size, unsigned char fill, unsigned mode = 0600) const;
    // The whole content of the object at path ("" when it cannot be read).
    static std::string ContentOf(const std::string& path);

private:
    std::string namespace_;
    std::string saved_;
};

// Status of a path: exists, its permission bits, size and owner.
struct ObjectStatus
{
    bool exists = false;
    unsigned mode = 0;
    long long size = 0;
    unsigned uid = 0;
};
ObjectStatus StatusOf(const std::string& path);

}   // namespace VexaTest
