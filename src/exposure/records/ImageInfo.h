/*
 * Holds the geometry of one image in plain fields that a producer fills and others read through
 * IImageInfo, which has no setters. The setters neither check nor derive anything, so the producer
 * must keep size, bins and buffer size in agreement. Nothing here is locked, so a record must be
 * complete before other threads get a pointer to it.
 */
#pragma once

#include "VexaExport.h"
#include "exposure/records/IImageInfo.h"

namespace VexaCore {

// The geometry of an image as a value: empty, bins 1, start 0 at construction. Copyable.
class VEXA_API ImageInfo : public IImageInfo
{
public:
    ImageInfo() = default;
    ImageInfo(const ImageInfo&) = default;
    // The standard exposure thread publishes through this assignment, copying the control's record
    // into one of its own.
    ImageInfo& operator=(const ImageInfo&) = default;

    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    int GetXBin() const override { return xBin_; }
    int GetYBin() const override { return yBin_; }
    int GetXStart() const override { return xStart_; }
    int GetYStart() const override { return yStart_; }
    int GetImageBufferSize() const override { return imageBufferSize_; }
    bool GetHasPrecharge() const override { return hasPrecharge_; }
    bool GetIsOddBin() const override { return isOddBin_; }
    void GetValues(int* xStart, int* yStart, int* width, int* height, int* xBin,
                   int* yBin) const override;

    void SetWidth(int value) { width_ = value; }
    void SetHeight(int value) { height_ = value; }
    void SetXBin(int value) { xBin_ = value; }
    void SetYBin(int value) { yBin_ = value; }
    void SetXStart(int value) { xStart_ = value; }
    void SetYStart(int value) { yStart_ = value; }
    void SetImageBufferSize(int value) { imageBufferSize_ = value; }
    void SetHasPrecharge(bool value) { hasPrecharge_ = value; }
    void SetIsOddBin(bool value) { isOddBin_ = value; }

private:
    int width_ = 0;
    int height_ = 0;
    int xBin_ = 1;
    int yBin_ = 1;
    int xStart_ = 0;
    int yStart_ = 0;
    // Set separately, not computed from width and height, because its unit depends on the
    // producer.
    int imageBufferSize_ = 0;
    bool hasPrecharge_ = false;
    bool isOddBin_ = false;
};

}   // namespace VexaCore
