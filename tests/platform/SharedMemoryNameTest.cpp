/*
 * Checks how Windows-style shared memory names turn into object names that carry a process-wide
 * namespace. One leading Global or Local prefix is dropped, the rest must be a plain name, and the
 * namespace goes in front after a slash. A refused name or namespace must leave the earlier value
 * as it was.
 */
#include "platform/SharedMemoryName.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace VexaCore::Platform;

namespace {

// Sets the namespace for a scope and restores the one before.
class ScopedNamespace
{
public:
    // The old namespace is saved in the initializer, before the body replaces it.
    explicit ScopedNamespace(const char* text) : saved_(SharedMemoryNamespace())
    {
        EXPECT_TRUE(SetSharedMemoryNamespace(text));
    }
    ~ScopedNamespace() { SetSharedMemoryNamespace(saved_.c_str()); }

private:
    std::string saved_;
};

}   // namespace

TEST(SharedMemoryName, AWindowsNameBecomesOneObjectNameInTheNamespace)
{
    ScopedNamespace scope("run_7-");
    struct Row
    {
        const char* name;
        int error;
        std::string object;
    };
    // The namespace "run_7-" has 6 characters, so 249 more reach the limit of 255. The leading
    // slash is not counted, and one more character is refused.
    const std::string longest(255 - 6, 'n');   // with the namespace: 255, the most
    const std::string tooLong = longest + "n";
    // Prefixes match by exact case: "global\\x" keeps its backslash and is therefore refused.
    const Row rows[] = {
        {"Global\\CorvanMemoryFile1", 0, "/run_7-CorvanMemoryFile1"},
        {"Local\\CorvanMemoryFile2", 0, "/run_7-CorvanMemoryFile2"},
        {"CorvanMemoryFile3", 0, "/run_7-CorvanMemoryFile3"},
        // Only one prefix goes; what is left must be a plain name.
        {"Global\\Global\\x", EINVAL, ""},
        {"Global\\Local\\x", EINVAL, ""},
        {"Global\\", EINVAL, ""},
        {"", EINVAL, ""},
        {"Global\\a/b", EINVAL, ""},
        {"..\\x", EINVAL, ""},
        {"/etc/passwd", EINVAL, ""},
        {"global\\x", EINVAL, ""},
        {longest.c_str(), 0, "/run_7-" + longest},
        {tooLong.c_str(), EINVAL, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A marker value, to show that a failure does not write to the output.
        std::string object = "untouched";
        EXPECT_EQ(SharedMemoryObjectName(row.name, object), row.error);
        EXPECT_EQ(object, row.error == 0 ? row.object : "untouched");
    }
    std::string object;
    EXPECT_EQ(SharedMemoryObjectName(nullptr, object), EINVAL);
}

TEST(SharedMemoryName, TheNamespaceTakesOnlyShortPlainTexts)
{
    ScopedNamespace scope("base");
    struct Row
    {
        const char* text;
        bool taken;
    };
    const std::string longest(SharedMemoryNamespaceMax, 'a');
    const std::string tooLong = longest + "a";
    // The empty text must stay last, because the check after the loop relies on the namespace
    // being empty.
    const Row rows[] = {
        {"A-z_09", true},     {longest.c_str(), true}, {tooLong.c_str(), false},
        {"has space", false}, {"dot.", false},         {"slash/", false},
        {"back\\", false},    {"\xC3\xA9", false},     {nullptr, false},
        {"", true},
    };
    // Holds the last accepted text. After "has space" is refused, for example, the namespace must
    // still be the longest one.
    std::string expected = "base";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text == nullptr ? "(null)" : row.text);
        EXPECT_EQ(SetSharedMemoryNamespace(row.text), row.taken);
        if (row.taken)
            expected = row.text;
        EXPECT_EQ(SharedMemoryNamespace(), expected);
    }
    // The empty namespace: a plain process's names.
    std::string object;
    EXPECT_EQ(SharedMemoryObjectName("Global\\CorvanMemoryFile1", object), 0);
    EXPECT_EQ(object, "/CorvanMemoryFile1");
}
