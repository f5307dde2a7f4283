#pragma once

#include <vector>

#include "VexaExport.h"

namespace VexaCore {

// Reads the ids of a raw frame held in a byte vector (borrowed). Everything is -1 until Set has
// seen a vector of at least the 13 header bytes; the start byte is not examined.
class VEXA_API VexaMessageReader
{
public:
    // Keeps the vector and reads ClassID, MethodID and NmrBytes; the read position ends at the
    // first payload byte (13). A null or shorter vector leaves everything at -1.
    void Set(const std::vector<char>* frame);

    int GetID1() const { return classId_; }
    int GetID2() const { return methodId_; }
    int GetNMessageBytes() const { return nmrBytes_; }
    // Where the payload starts, for the vector readers of VexaMessageHelper; -1 before Set.
    int GetPosition() const { return position_; }
    const std::vector<char>* GetFrame() const { return frame_; }

private:
    const std::vector<char>* frame_ = nullptr;
    int classId_ = -1;
    int methodId_ = -1;
    int nmrBytes_ = -1;
    int position_ = -1;
};

}   // namespace VexaCore
