#include "exposure/fixups/PostProcessor.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "camera/IVexaCameraDetails.h"

namespace VexaCore {

namespace {

unsigned short Clamp16(int64_t value)
{
    return static_cast<unsigned short>(std::clamp<int64_t>(value, 0, 0xFFFF));
}

// Truncated toward zero and clamped to 0 ... 0xFFFF, without converting an out-of-range float.
unsigned short TruncateClamp16(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 0xFFFF;
    return static_cast<unsigned short>(value);
}

}   // namespace

PostProcessor::PostProcessor(VexaCameraType type, IVexaCameraDetails* details)
    : type_(type), details_(details)
{}

PostProcessor::~PostProcessor() = default;

void PostProcessor::SetProcessingFlags(int flags)
{
    flags_.store(flags);
}

int PostProcessor::GetProcessingFlags()
{
    return flags_.load();
}

void PostProcessor::SetPreChargeOffset(int offset)
{
    offset_.store(offset);
}

int PostProcessor::GetPreChargeOffset()
{
    return offset_.load();
}

void PostProcessor::Process(ImageInfo info, unsigned short* pixels, bool fixBanding, bool)
{
    const int width = info.GetWidth();
    const int height = info.GetHeight();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const int64_t count = static_cast<int64_t>(width) * height;
    const int flags = flags_.load();

    if (info.GetHasPrecharge())
        SubtractPreCharge(pixels, count, type_ == VexaCameraType::CameraTypeBrivo, offset_.load());
    if (info.GetIsOddBin()) {
        // W values per row: a pre-charge subtraction has already packed the pairs.
        const int64_t size = info.GetImageBufferSize();
        const int64_t rowsHeld = size > 0 ? size / (2 * static_cast<int64_t>(width)) : 0;
        ResampleOddBin(pixels, width, height, info.GetYBin(), rowsHeld);
    }
    if ((flags & LineariseFlag) != 0 && type_ != VexaCameraType::CameraTypeSonySci &&
        details_ != nullptr && details_->GetWidth() == LinearisedWidth)
        Linearise(pixels, count);
    if (fixBanding && (flags & FixBandingFlag) != 0 && details_ != nullptr &&
        details_->GetIsInterlaced() && info.GetYBin() == 1)
        FixBanding(pixels, width, height);
}

void PostProcessor::SubtractPreCharge(unsigned short* values, int64_t pixels, bool brivo,
                                      int offset)
{
    if (values == nullptr)
        return;
    if (brivo) {
        for (int64_t k = 0; k < pixels; ++k) {
            const int reference = values[2 * k];
            const int signal = values[2 * k + 1];
            const int v = Clamp16(int64_t{offset} + 2 * signal - 2 * reference);
            values[k] = static_cast<unsigned short>((v & ~1) | ((v ^ signal) & 1));
        }
        return;
    }
    for (int64_t k = 0; k < pixels; ++k) {
        const int difference = values[2 * k + 1] - values[2 * k];
        values[k] = static_cast<unsigned short>(difference < 0 ? 0 : difference);
    }
}

void PostProcessor::ResampleOddBin(unsigned short* values, int valuesPerRow, int rows, int bin,
                                   int64_t rowsHeld)
{
    if (values == nullptr || valuesPerRow <= 0 || rows <= 0 || bin < 3 || bin % 2 == 0)
        return;
    const int b = bin & ~1;
    int c = b;
    int d = 1;
    int64_t p = 0;
    const auto row = [&](int64_t r) { return values + r * valuesPerRow; };
    for (int i = 0; i < rows; ++i) {
        if (rowsHeld > 0 && p >= rowsHeld)
            break;   // the download ends before this output row's rows
        const unsigned short* first = row(p);
        const unsigned short* second = rowsHeld > 0 && p + 1 >= rowsHeld ? first : row(p + 1);
        unsigned short* out = row(i);
        for (int x = 0; x < valuesPerRow; ++x)
            out[x] = Clamp16((d * second[x] + c * first[x]) / b);
        if (c != 1) {
            p += 1;
            c -= 1;
            d += 1;
        } else {
            p += 2;
            c = b;
            d = d - b + 1;
        }
    }
}

void PostProcessor::BuildLinearisationTable(unsigned short* table)
{
    if (table == nullptr)
        return;
    constexpr double Offset = 252.19168236577298;
    int64_t a = 0;   // the previous knot: position a, value b
    int64_t b = 0;
    for (float x = 0.0f; x < 2.0f; x += 0.01f) {
        const double xd = x;
        const auto e =
            static_cast<int64_t>((3483.195059564173 * xd + 19175.16419477963) * xd + Offset);
        const auto d = static_cast<int64_t>(xd * 52535 * 0.5 + Offset);
        for (int64_t i = a; i < e && i < TableSize; ++i)
            table[i] = static_cast<unsigned short>(b + (i - a) * (d - b) / (e - a));
        a = e;
        b = d;
    }
    for (int64_t i = a; i < TableSize; ++i)
        table[i] = static_cast<unsigned short>(b + (i - a) * (TableSize - b) / (TableSize - a));
}

void PostProcessor::Linearise(unsigned short* pixels, int64_t count)
{
    if (!table_) {
        table_.reset(new (std::nothrow) unsigned short[TableSize]);
        if (!table_)
            return;   // no room this time; the next image tries again
        BuildLinearisationTable(table_.get());
    }
    const unsigned short* table = table_.get();
    for (int64_t i = 0; i < count; ++i)
        pixels[i] = table[pixels[i]];
}

void PostProcessor::FixBanding(unsigned short* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 1)
        return;
    const int evenRows = height / 2 + height % 2;
    const int oddRows = height / 2;
    const float w = static_cast<float>(width);
    const auto row = [&](int y) { return pixels + static_cast<int64_t>(y) * width; };

    float meanSum[2] = {0.0f, 0.0f};
    for (int y = 0; y < height; ++y) {
        const unsigned short* r = row(y);
        uint64_t sum = 0;
        for (int x = 0; x < width; ++x)
            sum += r[x];
        meanSum[y & 1] += static_cast<float>(sum) / w;
    }
    const float mean[2] = {meanSum[0] / static_cast<float>(evenRows),
                           meanSum[1] / static_cast<float>(oddRows)};

    float varianceSum[2] = {0.0f, 0.0f};
    for (int y = 0; y < height; ++y) {
        const unsigned short* r = row(y);
        const float m = mean[y & 1];
        float squares = 0.0f;
        for (int x = 0; x < width; ++x) {
            const float deviation = static_cast<float>(r[x]) - m;
            squares += deviation * deviation;
        }
        varianceSum[y & 1] += squares / w;
    }
    const float varianceEven = varianceSum[0] / static_cast<float>(evenRows);
    const float varianceOdd = varianceSum[1] / static_cast<float>(oddRows);
    if (varianceEven == 0.0f || varianceOdd == 0.0f)
        return;

    const float spreadEven = std::sqrt(varianceEven);
    const float spreadOdd = std::sqrt(varianceOdd);
    const float gainEven = (spreadOdd + spreadEven) / (2.0f * spreadEven);
    const float gainOdd = (spreadOdd + spreadEven) / (2.0f * spreadOdd);
    const float shift = (mean[0] * gainEven - mean[1] * gainOdd) * 0.5f;
    for (int y = 0; y < height; ++y) {
        unsigned short* r = row(y);
        const bool even = (y & 1) == 0;
        const float gain = even ? gainEven : gainOdd;
        const float add = even ? -shift : shift;
        for (int x = 0; x < width; ++x)
            r[x] = TruncateClamp16(static_cast<float>(r[x]) * gain + add);
    }
}

}   // namespace VexaCore
