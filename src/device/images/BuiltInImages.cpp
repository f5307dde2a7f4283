/*
 * Looks up images in a generated table by using the id's number as the index. Each query goes
 * through Find, which turns an id outside the table into null, and the callers turn that into
 * their empty answers.
 */
#include "device/images/BuiltInImages.h"

#include <cstdint>

// The generator's table (see tools/imagegen): one entry per image in BuiltInImageId order.
struct VexaGeneratedImage
{
    const unsigned char* data;
    uint64_t length;
    uint64_t real;
    const char* sourceName;
};

extern "C" {
// Hidden visibility keeps the table out of the library's exported symbols.
__attribute__((visibility("hidden"))) extern const VexaGeneratedImage vexa_image_table[];
__attribute__((visibility("hidden"))) extern const int32_t vexa_image_count;
}

namespace VexaCore {
namespace {

const VexaGeneratedImage* Find(BuiltInImageId id)
{
    int index = static_cast<int>(id);
    // Checked against the generated count too, so a table shorter than the enum is not read past
    // its end.
    if (index < 0 || index >= BuiltInImageCount || index >= vexa_image_count)
        return nullptr;
    return &vexa_image_table[index];
}

} // namespace

BuiltInImage BuiltInImages::Get(BuiltInImageId id)
{
    const VexaGeneratedImage* image = Find(id);
    if (image == nullptr)
        return {nullptr, 0, true};
    return {image->data, static_cast<int>(image->length), image->real == 0};
}

BuiltInImage BuiltInImages::ParModeListEntry(int index)
{
    if (index < 0 || index >= ParModeListCount)
        return {nullptr, 0, true};
    // Relies on the ten list ids being consecutive: ParModeList0 is 5, so index 9 gives 14,
    // ParModeList9.
    return Get(static_cast<BuiltInImageId>(static_cast<int>(BuiltInImageId::ParModeList0) + index));
}

const char* BuiltInImages::SourceFileName(BuiltInImageId id)
{
    const VexaGeneratedImage* image = Find(id);
    return image == nullptr ? "" : image->sourceName;
}

} // namespace VexaCore
