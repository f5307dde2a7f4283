// The FX2 bridge firmware as the library keeps it: a table of 767 Intel-HEX text lines, each in
// a 40-byte field (the text, then at least one zero byte). A record of n data bytes is 11 + 2n
// characters, so a field holds records of at most 14 bytes. The last line is the end record.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "ImageSet.h"

namespace ImageGen {
namespace {

constexpr int kLines = 767;
constexpr int kFieldSize = 40;
constexpr int kMaxRecordBytes = 14;
constexpr int kMemorySize = 0x10000;

struct Record
{
    int address;
    Bytes data;
};

void PutLine(Bytes& table, int line, int address, int type, const uint8_t* data, int count)
{
    char text[kFieldSize];
    int pos = std::snprintf(text, sizeof text, ":%02X%04X%02X", count, address, type);
    unsigned sum = static_cast<unsigned>(count + (address >> 8) + (address & 0xFF) + type);
    for (int i = 0; i < count; ++i) {
        pos += std::snprintf(text + pos, sizeof text - static_cast<size_t>(pos), "%02X", data[i]);
        sum += data[i];
    }
    std::snprintf(text + pos, sizeof text - static_cast<size_t>(pos), "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    std::memcpy(table.data() + static_cast<size_t>(line) * kFieldSize, text, std::strlen(text));
}

Bytes BuildTable(const std::vector<Record>& records)
{
    if (static_cast<int>(records.size()) + 1 > kLines)
        throw ImageError{"fx2.hex needs " + std::to_string(records.size() + 1) +
                         " lines of at most 14 data bytes; the built-in table holds " +
                         std::to_string(kLines)};
    Bytes table(static_cast<size_t>(kLines) * kFieldSize, 0);
    int line = 0;
    for (const Record& r : records) {
        PutLine(table, line++, r.address, 0, r.data.data(), static_cast<int>(r.data.size()));
    }
    PutLine(table, line, 0, 1, nullptr, 0);
    // Fields after the end record stay zero: the parser stops at the end record.
    return table;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Placeholder: 0x80 0xFE (an 8051 "SJMP $", a jump to itself) at address 0, then a deterministic
// pattern up to the last record at 0x1A94 with 4 bytes: 6,808 bytes in 766 records whose sizes
// vary from 1 to 14.
Bytes MakeFx2Table()
{
    constexpr int kTotal = 0x1A94 + 4;  // 6,808
    constexpr int kDataRecords = 766;
    Bytes memory(kTotal);
    memory[0] = 0x80;
    memory[1] = 0xFE;
    Pattern pattern(0x0F0C5F2u);
    for (int a = 2; a < kTotal; ++a)
        memory[static_cast<size_t>(a)] = pattern.Next();

    std::vector<Record> records;
    records.push_back({0, Bytes(memory.begin(), memory.begin() + 2)});
    // Records 1 .. 764 cover 2 .. 0x1A93; their sizes follow a cycle whose mean is near the
    // 8.9 bytes needed, clamped so that the remaining records can still cover the rest.
    static constexpr std::array<int, 8> cycle{9, 14, 4, 12, 1, 10, 13, 8};
    int address = 2;
    const int middleEnd = 0x1A94;
    for (int k = 1; k <= kDataRecords - 2; ++k) {
        int left = kDataRecords - 1 - k;  // middle records after this one
        int remaining = middleEnd - address;
        int lo = std::max(1, remaining - kMaxRecordBytes * left);
        int hi = std::min(kMaxRecordBytes, remaining - left);
        int size = std::clamp(cycle[static_cast<size_t>(k) % cycle.size()], lo, hi);
        records.push_back({address, Bytes(memory.begin() + address, memory.begin() + address + size)});
        address += size;
    }
    records.push_back({0x1A94, Bytes(memory.begin() + 0x1A94, memory.end())});
    return BuildTable(records);
}

// A real firmware file: any Intel-HEX text with data (type 0) and end (type 1) records, checked
// record by record, then re-split into records of at most 14 bytes in address order.
Bytes ConvertFx2Hex(const Bytes& file)
{
    std::vector<int> memory(kMemorySize, -1);
    std::string text(file.begin(), file.end());
    size_t pos = 0;
    int lineNumber = 0;
    bool ended = false;
    while (pos < text.size() && !ended) {
        size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() : eol + 1;
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        std::string where = "fx2.hex line " + std::to_string(lineNumber) + ": ";
        if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0)
            throw ImageError{where + "not an Intel-HEX record"};
        Bytes bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            int hi = HexDigit(line[i]);
            int lo = HexDigit(line[i + 1]);
            if (hi < 0 || lo < 0)
                throw ImageError{where + "bad hexadecimal digit"};
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        int count = bytes[0];
        if (static_cast<int>(bytes.size()) != count + 5)
            throw ImageError{where + "length does not match its byte count"};
        unsigned sum = 0;
        for (uint8_t b : bytes)
            sum += b;
        if ((sum & 0xFF) != 0)
            throw ImageError{where + "bad checksum"};
        int address = bytes[1] * 256 + bytes[2];
        int type = bytes[3];
        if (type == 1) {
            ended = true;
        } else if (type == 0) {
            if (address + count > kMemorySize)
                throw ImageError{where + "record runs past 0xFFFF"};
            for (int i = 0; i < count; ++i)
                memory[static_cast<size_t>(address + i)] = bytes[static_cast<size_t>(4 + i)];
        } else {
            throw ImageError{where + "record type " + std::to_string(type) +
                             " is not supported (the FX2 loads 16-bit addresses only)"};
        }
    }
    if (!ended)
        throw ImageError{"fx2.hex has no end record"};

    std::vector<Record> records;
    for (int a = 0; a < kMemorySize;) {
        if (memory[static_cast<size_t>(a)] < 0) {
            ++a;
            continue;
        }
        Record r{a, {}};
        while (a < kMemorySize && memory[static_cast<size_t>(a)] >= 0 &&
               static_cast<int>(r.data.size()) < kMaxRecordBytes)
            r.data.push_back(static_cast<uint8_t>(memory[static_cast<size_t>(a++)]));
        records.push_back(std::move(r));
    }
    if (records.empty())
        throw ImageError{"fx2.hex holds no data"};
    return BuildTable(records);
}

} // namespace ImageGen
