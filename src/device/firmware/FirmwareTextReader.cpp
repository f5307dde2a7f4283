/*
 * Delivers a text file line by line and splits lines at commas; Next counts empty lines too, so
 * LineNumber matches the file.
 */
#include "device/firmware/FirmwareTextReader.h"

#include "core/util/StringHelper.h"

namespace VexaCore {

FirmwareTextReader::FirmwareTextReader(const char* path) : reader_(path, false)
{
}

bool FirmwareTextReader::Next(std::string& line)
{
    if (reader_.EndOfFile())
        return false;
    line = reader_.ReadLine();
    if (line.empty() && reader_.EndOfFile())
        return false;
    ++lineNumber_;
    return true;
}

bool FirmwareTextReader::IsFirstLine(const std::string& line)
{
    return StringHelper::StartsWith("159", line.c_str());
}

// Inner empty fields are kept: "1,,2" gives three fields and "1,2," gives two. An empty line gives
// one empty field, so the result has at least one entry.
std::vector<std::string> FirmwareTextReader::Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            if (start < line.size() || fields.empty())
                fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

} // namespace VexaCore
