#pragma once

#include <string>
#include <vector>

namespace VexaTest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Names of the entries directly inside the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

// Names of the entries directly inside a folder, sorted (empty when it cannot be read).
std::vector<std::string> ListFolder(const std::string& path);

// Whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& content);

} // namespace VexaTest
