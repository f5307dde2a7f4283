/*
 * Caches the FPGA status block, so the getters answer from memory and only Refresh, which the
 * constructor also calls, goes to the device.
 */
#include "device/fx3/FPGAState.h"

#include "core/util/BytesHelper.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

FPGAState::FPGAState(IFX3Device* device) : device_(device)
{
    Refresh();
}

bool FPGAState::Refresh()
{
    if (!device_->VendorIn(StatusRequest, buffer_, BufferLength))
        return false;
    isConfigured_ = buffer_[0] == 0;
    cs_ = buffer_[1];
    nmrBytes_ = BytesHelper::GetInt32(buffer_, 2);
    initB_ = buffer_[6];
    flashConfigurationResult_ = buffer_[7];
    bitOrderSwapped_ = buffer_[8];
    return true;
}

}   // namespace VexaCore
