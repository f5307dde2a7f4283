/*
 * Finds configuration blocks among the built-in images and hands out each one's pointer and length
 * together. The named getters and the list getter all go through Hand, which keeps the two
 * consistent.
 */
#include "device/fx2/ParModes.h"

#include "device/images/BuiltInImages.h"

namespace VexaCore {

// Initialised at compile time, so static initialisers elsewhere can use it in any order.
constinit const ParModes ParModes::App;

namespace {

const unsigned char* Hand(BuiltInImage image, int* length)
{
    // An image without data reports length 0 whatever its own length field holds.
    if (length != nullptr)
        *length = image.data != nullptr ? image.length : 0;
    return image.data;
}

} // namespace

const unsigned char* ParModes::GetInitData(int* length) const
{
    return Hand(BuiltInImages::Get(BuiltInImageId::ParModeInit), length);
}

const unsigned char* ParModes::GetInitQFastData(int* length) const
{
    return Hand(BuiltInImages::Get(BuiltInImageId::ParModeInitQFast), length);
}

const unsigned char* ParModes::GetInitQSlowData(int* length) const
{
    return Hand(BuiltInImages::Get(BuiltInImageId::ParModeInitQSlow), length);
}

const unsigned char* ParModes::GetInitData(ParModeInitDataType type, int* length) const
{
    switch (type) {
    case ParModeInitDataType::Init: return GetInitData(length);
    case ParModeInitDataType::InitQFast: return GetInitQFastData(length);
    case ParModeInitDataType::InitQSlow: return GetInitQSlowData(length);
    }
    // Reached by an integer cast to the enum that matches none of its names.
    if (length != nullptr)
        *length = 0;
    return nullptr;
}

const unsigned char* ParModes::GetListData(int index, int* length) const
{
    return Hand(BuiltInImages::ParModeListEntry(index), length);
}

} // namespace VexaCore
