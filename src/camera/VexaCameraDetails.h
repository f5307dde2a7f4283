/*
 * Holds what is known about one camera's sensor and abilities in plain fields, each with a
 * default, behind the read-only IVexaCameraDetails. VexaCameraBase keeps one by value: derived
 * cameras fill it through the protected Details(), while other code gets its address from
 * GetCameraDetails and so sees later changes through the same pointer. Getters hand back the field
 * as stored, except that the clear-register and timeout answers are worked out from the exposure
 * length. Numbers are stored without a range check, so the caller must pass values that fit the
 * interface's rules.
 */
#pragma once

#include "VexaExport.h"
#include "camera/ClearVRegMode.h"
#include "camera/IVexaCameraDetails.h"

namespace VexaCore {

// The description of one camera as a value: copy construction and assignment copy every field.
// The camera fills it while it starts up and changes it only under the camera lock; readers on
// other threads (the exposure thread) read it without a lock, which is safe because it no
// longer changes once the camera is in use.
//
// Texts come from cameras, EEPROMs and the legacy and remote peers, so every text setter copies
// at most TextLength - 1 characters and always terminates; a null text sets "".
class VEXA_API VexaCameraDetails : public IVexaCameraDetails
{
public:
    // Counts the terminator, so 99 characters of text fit. The helper behind the text setters
    // accepts only arrays of exactly this size, so a new text field must use it too.
    static constexpr int TextLength = 100;
    // Exposures longer than this are the long exposures of ClearVRegMode::LongExposures.
    static constexpr int LongExposureMs = 2400;

    VexaCameraDetails() = default;
    // The texts are arrays inside the object, so a copy has its own; a pointer taken from the
    // original's getters still refers to the original.
    VexaCameraDetails(const VexaCameraDetails&) = default;
    VexaCameraDetails& operator=(const VexaCameraDetails&) = default;
    // Virtual here although the interface's destructor is not: an object may be deleted through a
    // pointer to this class, but not through IVexaCameraDetails.
    virtual ~VexaCameraDetails() = default;

    int GetProtocol() const override { return protocol_; }
    // Points into this object, so a later SetDescription changes the text under a pointer already
    // handed out; a caller that needs the old text must copy it.
    const char* GetDescription() const override { return description_; }
    const char* GetManufacturer() const override { return manufacturer_; }
    const char* GetSerialNumber() const override { return serialNumber_; }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    float GetXPixelSize() const override { return xPixelSize_; }
    float GetYPixelSize() const override { return yPixelSize_; }
    CameraColourType GetColourType() const override { return colourType_; }
    int GetXNormalOffset() const override { return xNormalOffset_; }
    int GetYNormalOffset() const override { return yNormalOffset_; }
    int GetXPreviewOffset() const override { return xPreviewOffset_; }
    int GetYPreviewOffset() const override { return yPreviewOffset_; }
    bool HasShutter() const override { return hasShutter_; }
    bool Has8BitMode() const override { return has8BitMode_; }
    bool CanDoContinuousExposures() const override { return canDoContinuousExposures_; }
    bool CanSwitchAmplifier() const override { return canSwitchAmplifier_; }
    bool CanOverlap() const override { return canOverlap_; }
    bool GetIsInterlaced() const override { return isInterlaced_; }
    // Never: false; Always: true; any other mode: true only for exposures longer than 2400 ms.
    bool ClearVRegBeforeDownload(int exposureMs) const override;
    // Answers the stored time whatever the clear mode is, even Never; whether to clear at all is
    // the separate answer of ClearVRegBeforeDownload.
    int ClearVRegMS() const override { return clearVRegMS_; }
    // 1 when ms is below the adjustment, otherwise ms minus the adjustment.
    int AdjustExposureTimeout(int ms) const override;
    // In seconds, unlike the clear time and the timeout adjustment, which are in milliseconds.
    float CameraTimedExposureLimit() const override { return cameraTimedExposureLimit_; }
    bool EnableAmpBeforeLongExposure() const override { return enableAmpBeforeLongExposure_; }
    bool DisableAmpAfterClearCCD() const override { return disableAmpAfterClearCCD_; }
    bool DisableAmpAfterExposure() const override { return disableAmpAfterExposure_; }
    bool HasFIFO() const override { return hasFIFO_; }
    bool HasOverlapMode() const override { return hasOverlapMode_; }
    bool HasExternalTrigger() const override { return hasExternalTrigger_; }
    bool CanSubSample() const override { return canSubSample_; }
    bool CanPreview() const override { return canPreview_; }
    bool HasGuidePort() const override { return hasGuidePort_; }
    bool HasGPIO() const override { return hasGPIO_; }
    bool HasFilterWheel() const override { return hasFilterWheel_; }
    bool CanAbortExposureBeforeDownload() const override { return canAbortExposureBeforeDownload_; }

    // Not part of IVexaCameraDetails, so a caller needs this concrete type to ask.
    bool HasWindowHeater() const { return hasWindowHeater_; }

    void SetProtocol(int protocol) { protocol_ = protocol; }
    void SetDescription(const char* text);
    void SetManufacturer(const char* text);
    void SetSerialNumber(const char* text);
    // The number in decimal.
    void SetSerialNumber(int number);
    // Sets both sides in one call, so a caller cannot update one and forget the other.
    void SetWidthAndHeight(int width, int height);
    void SetXPixelSize(float size) { xPixelSize_ = size; }
    void SetYPixelSize(float size) { yPixelSize_ = size; }
    void SetColourType(CameraColourType type) { colourType_ = type; }
    void SetXNormalOffset(int offset) { xNormalOffset_ = offset; }
    void SetYNormalOffset(int offset) { yNormalOffset_ = offset; }
    void SetXPreviewOffset(int offset) { xPreviewOffset_ = offset; }
    void SetYPreviewOffset(int offset) { yPreviewOffset_ = offset; }
    void SetHasShutter(bool value) { hasShutter_ = value; }
    void SetHas8BitMode(bool value) { has8BitMode_ = value; }
    void SetCanDoContinuousExposures(bool value) { canDoContinuousExposures_ = value; }
    void SetCanSwitchAmplifier(bool value) { canSwitchAmplifier_ = value; }
    void SetCanOverlap(bool value) { canOverlap_ = value; }
    void SetIsInterlaced(bool value) { isInterlaced_ = value; }
    // Takes a mode rather than a yes or no, because the matching getter decides anew for each
    // exposure length.
    void SetClearVRegBeforeDownload(ClearVRegMode mode) { clearVRegMode_ = mode; }
    void SetClearVRegMS(int ms) { clearVRegMS_ = ms; }
    // A positive value shortens the host's wait and a negative one lengthens it: with -20, an
    // exposure of 100 ms gives 120.
    void SetExposureTimeoutAdjustment(int ms) { exposureTimeoutAdjustment_ = ms; }
    void SetCameraTimedExposureLimit(float seconds) { cameraTimedExposureLimit_ = seconds; }
    void SetEnableAmpBeforeLongExposure(bool value) { enableAmpBeforeLongExposure_ = value; }
    void SetDisableAmpAfterClearCCD(bool value) { disableAmpAfterClearCCD_ = value; }
    void SetDisableAmpAfterExposure(bool value) { disableAmpAfterExposure_ = value; }
    void SetHasFIFO(bool value) { hasFIFO_ = value; }
    void SetHasOverlapMode(bool value) { hasOverlapMode_ = value; }
    void SetHasExternalTrigger(bool value) { hasExternalTrigger_ = value; }
    void SetCanSubSample(bool value) { canSubSample_ = value; }
    void SetCanPreview(bool value) { canPreview_ = value; }
    void SetHasGuidePort(bool value) { hasGuidePort_ = value; }
    void SetHasGPIO(bool value) { hasGPIO_ = value; }
    void SetHasFilterWheel(bool value) { hasFilterWheel_ = value; }
    void SetHasWindowHeater(bool value) { hasWindowHeater_ = value; }
    void SetCanAbortExposureBeforeDownload(bool value) { canAbortExposureBeforeDownload_ = value; }

private:
    int protocol_ = 0;
    // Zero-filled, so a text that was never set reads as an empty string and not as null.
    char description_[TextLength] = {};
    char manufacturer_[TextLength] = {};
    char serialNumber_[TextLength] = {};
    // Both sides stay 0 until SetWidthAndHeight runs, so code that divides by them must come after
    // the camera has filled them in.
    int width_ = 0;
    int height_ = 0;
    float xPixelSize_ = 0.0f;
    float yPixelSize_ = 0.0f;
    CameraColourType colourType_ = CameraColourType::Monochrome;
    int xNormalOffset_ = 0;
    int yNormalOffset_ = 0;
    int xPreviewOffset_ = 0;
    int yPreviewOffset_ = 0;
    // Abilities start as absent, so a camera class has to switch on each one it supports; one it
    // forgets is reported as missing.
    bool hasShutter_ = false;
    bool has8BitMode_ = false;
    bool canDoContinuousExposures_ = false;
    bool canSwitchAmplifier_ = false;
    bool canOverlap_ = false;
    bool isInterlaced_ = false;
    ClearVRegMode clearVRegMode_ = ClearVRegMode::Never;
    int clearVRegMS_ = 0;
    // With 0 the timeout is the exposure time itself, and only a negative time is turned into 1.
    int exposureTimeoutAdjustment_ = 0;
    // The same length as LongExposureMs (2.4 s is 2400 ms), but a separate value: changing one
    // does not move the other.
    float cameraTimedExposureLimit_ = 2.4f;
    bool enableAmpBeforeLongExposure_ = false;
    bool disableAmpAfterClearCCD_ = false;
    bool disableAmpAfterExposure_ = false;
    bool hasFIFO_ = false;
    bool hasOverlapMode_ = false;
    bool hasExternalTrigger_ = false;
    bool canSubSample_ = false;
    bool canPreview_ = false;
    bool hasGuidePort_ = false;
    bool hasGPIO_ = false;
    bool hasFilterWheel_ = false;
    bool hasWindowHeater_ = false;
    // The one flag that starts true: a camera that cannot abort before the download must clear it
    // explicitly.
    bool canAbortExposureBeforeDownload_ = true;
};

}   // namespace VexaCore
