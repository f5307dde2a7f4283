// vexa_shm_probe: a second process for the tests of the shared-memory image buffer. It uses the
// namespace of VEXA_SHM_NAMESPACE, as a real client of a server would.
//
//   vexa_shm_probe serve
//       A server buffer driven from standard input, one command a line, one answer a line:
//       "set <n>" answers the buffer's name after Set(n), or "null"; "quit" ends.
//   vexa_shm_probe client <mappedSize> <nmrBytes> <startIndex> <name> <seed>
//       Opens the name with SetFromFile, checks every byte of the block against the pattern
//       of seed, NmrBytes and StartIndex, and writes the marker into the last byte.
//       Exit status: 0 all well, 2 nothing opened, 3 a count differs, 4 a byte differs,
//       1 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "exposure/buffers/IImageBufferFileInfo.h"
#include "exposure/buffers/ImageBufferMMF.h"
#include "support/exposure/ShmPattern.h"

namespace {

int Serve()
{
    VexaCore::ImageBufferMMF buffer;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (line.compare(0, 4, "set ") == 0) {
            const int bytes = std::atoi(line.c_str() + 4);
            const unsigned char* block = buffer.Set(bytes);
            std::cout << (block == nullptr ? "null" : buffer.Info()->FileName()) << std::endl;
        } else {
            std::cout << "unknown" << std::endl;
        }
    }
    return 0;
}

int Client(int mappedSize, int nmrBytes, int startIndex, const char* name, unsigned seed)
{
    VexaCore::ImageBufferMMF buffer;
    buffer.SetFromFile(mappedSize, nmrBytes, startIndex, name);
    unsigned char* block = buffer.GetRawBytes();
    if (block == nullptr || buffer.Bytes() == nullptr)
        return 2;
    if (buffer.NmrBytes() != nmrBytes || buffer.StartIndex() != startIndex ||
        buffer.Bytes() != block + startIndex)
        return 3;
    for (int i = 0; i < mappedSize; ++i)
        if (block[i] != VexaTest::ShmPatternByte(static_cast<size_t>(i), seed))
            return 4;
    block[mappedSize - 1] = VexaTest::ShmMarker;
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc == 2)
        return Serve();
    if (mode == "client" && argc == 7)
        return Client(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5],
                      static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)));
    std::fprintf(stderr,
                 "usage: vexa_shm_probe serve | client <mappedSize> <nmrBytes> "
                 "<startIndex> <name> <seed>\n");
    return 1;
}
