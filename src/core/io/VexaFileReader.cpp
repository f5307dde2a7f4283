#include "core/io/VexaFileReader.h"

#include <climits>
#include <utility>

namespace VexaCore {

VexaFileReader::VexaFileReader(std::string path, bool computeLength)
    : stream_(std::move(path), std::ios::in | std::ios::binary)
{
    if (!computeLength || !stream_.is_open())
        return;
    stream_.seekg(0, std::ios::end);
    std::streamoff end = stream_.tellg();
    if (end > 0)
        length_ = end > INT_MAX ? INT_MAX : static_cast<int>(end);
    stream_.clear();
    stream_.seekg(0, std::ios::beg);
}

VexaFileReader::~VexaFileReader()
{
    Close();
}

void VexaFileReader::Reset()
{
    SetPosition(0);
}

void VexaFileReader::SetPosition(int position)
{
    stream_.clear();
    stream_.seekg(position, std::ios::beg);
}

unsigned char VexaFileReader::ReadByte()
{
    std::ifstream::int_type c = stream_.get();
    return c == std::ifstream::traits_type::eof() ? 0 : static_cast<unsigned char>(c);
}

int VexaFileReader::ReadBytes(unsigned char* buffer, int offset, int count)
{
    if (buffer == nullptr || offset < 0 || count <= 0)
        return 0;
    stream_.read(reinterpret_cast<char*>(buffer + offset), count);
    return static_cast<int>(stream_.gcount());
}

int VexaFileReader::ReadBytes(unsigned char* buffer, int count)
{
    return ReadBytes(buffer, 0, count);
}

std::string VexaFileReader::ReadLine()
{
    std::string line;
    // getline fails only when it extracted nothing, not even a line feed: at the end of the
    // file before any character, or after a read error. An empty line extracts its line feed
    // and so still succeeds; a last line without one succeeds and leaves the stream at its end,
    // which the next call then reports.
    if (!std::getline(stream_, line, '\n')) {
        endOfFile_ = true;
        return "";
    }
    size_t keep = line.find_last_not_of(" \n\r\t");
    line.erase(keep == std::string::npos ? 0 : keep + 1);
    return line;
}

void VexaFileReader::Close()
{
    if (stream_.is_open())
        stream_.close();
}

} // namespace VexaCore
