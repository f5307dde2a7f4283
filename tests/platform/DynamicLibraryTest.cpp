/*
 * Follows one DynamicLibrary object through a failed open, then through open, symbol lookup, close
 * and reopen on the simulated Corvan library. Residency in the process is checked apart from the
 * object's own state, so a Close that only forgot its handle would be caught.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/legacy/SimCorvanLibrary.h"

using VexaCore::Platform::DynamicLibrary;

namespace {

TEST(DynamicLibraryTest, AFailedOpenKeepsTheLoadersReason)
{
    DynamicLibrary library;
    EXPECT_FALSE(library.Open("/nowhere/libNothing.so"));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.Handle(), nullptr);
    EXPECT_NE(library.LastError().find("/nowhere/libNothing.so"), std::string::npos);
    EXPECT_EQ(library.Symbol("CorvanConnect"), nullptr);
    library.Close();
}

TEST(DynamicLibraryTest, OpenResolvesAndCloseUnloads)
{
    const char* path = VexaSim::SimCorvanLibrary::FullPath();
    // The residency checks below prove something only if the library was not already loaded, so
    // the test stops here if it was.
    ASSERT_FALSE(DynamicLibrary::IsResident(path));
    {
        DynamicLibrary library;
        ASSERT_TRUE(library.Open(path));
        void* handle = library.Handle();
        EXPECT_TRUE(library.Open(path));   // already open: the same handle
        EXPECT_EQ(library.Handle(), handle);
        EXPECT_TRUE(library.LastError().empty());
        EXPECT_NE(library.Symbol("CorvanConnect"), nullptr);
        EXPECT_EQ(library.Symbol("CorvanNoSuchEntry"), nullptr);
        EXPECT_EQ(library.Symbol(nullptr), nullptr);
        EXPECT_TRUE(DynamicLibrary::IsResident(path));
        library.Close();
        EXPECT_FALSE(library.IsOpen());
        EXPECT_FALSE(DynamicLibrary::IsResident(path));
        // Opened again so that the destructor, not Close, has something to unload.
        ASSERT_TRUE(library.Open(path));
    }
    // The destructor unloads too.
    EXPECT_FALSE(DynamicLibrary::IsResident(path));
}

} // namespace
