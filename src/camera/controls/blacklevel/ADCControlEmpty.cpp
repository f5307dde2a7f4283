/*
 * Implements an analogue front end that does nothing: setters drop their argument, getters answer
 * 0, and no method touches state, so calls may come in any order.
 */
#include "camera/controls/blacklevel/ADCControlEmpty.h"

namespace VexaCore {

constinit ADCControlEmpty ADCControlEmpty::App;

void ADCControlEmpty::Shutdown()
{}

void ADCControlEmpty::AssertADC()
{}

int ADCControlEmpty::GetPreviewGain() const
{
    return 0;
}

void ADCControlEmpty::SetPreviewGain(int)
{}

int ADCControlEmpty::GetPreviewOffset() const
{
    return 0;
}

void ADCControlEmpty::SetPreviewOffset(int)
{}

void ADCControlEmpty::SetPreviewOffsetValue(int)
{}

int ADCControlEmpty::GetPreviewOffsetAdjustment(int) const
{
    return 0;
}

}   // namespace VexaCore
