#pragma once

#include <string>
#include <vector>

#include "VexaExport.h"
#include "core/io/VexaFileReader.h"

namespace VexaCore {

// The lines of a camera firmware text file, numbered from 1. Line 1 must begin with "159",
// line 2 is ignored, and every further line is an "EEPROM" ... "/EEPROM" section or a data line
// of comma-separated decimal numbers. Owns its file, closed with the reader.
class VEXA_API FirmwareTextReader
{
public:
    static constexpr int MaxValues = 131;   // the values one program packet holds

    explicit FirmwareTextReader(const char* path);

    // The next line; false once the file has ended. A last line without a line feed is a line
    // like any other, and the empty read that follows every file is not.
    bool Next(std::string& line);
    // The number of the line Next delivered last.
    int LineNumber() const { return lineNumber_; }

    static bool IsFirstLine(const std::string& line);
    // The fields between commas; an empty field after a last comma is no field.
    static std::vector<std::string> Fields(const std::string& line);

private:
    VexaFileReader reader_;
    int lineNumber_ = 0;
};

} // namespace VexaCore
