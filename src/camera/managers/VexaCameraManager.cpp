#include "camera/managers/VexaCameraManager.h"

#include "camera/fx2/VexaCameraBrivo.h"
#include "camera/fx2/VexaCameraSciCam.h"
#include "camera/fx2/VexaCameraSonySci.h"
#include "camera/fx2/VexaCameraVym.h"
#include "camera/fx2/VexaCameraZelk.h"
#include "camera/fx3/VexaCameraE2V.h"
#include "camera/fx3/VexaCameraFX3Blank.h"
#include "camera/fx3/VexaCameraSonyIMX249.h"
#include "camera/fx3/VexaCameraSonyIMX304.h"
#include "camera/fx3/VexaCameraSonyIMX428.h"
#include "camera/fx3/VexaCameraSonyIMX428EC.h"
#include "camera/fx3/VexaCameraSonyIMX455.h"
#include "camera/fx3/VexaCameraTestCamera.h"
#include "camera/fx3/VexaCameraVexaPelda.h"
#include "device/flycapture/IFlyCaptureDevice.h"
#include "device/legacy/IUSB1Device.h"
#include "device/usb/FX3DebugSettings.h"
#include "device/usb/ILibUSBDevice.h"
#include "remote/devices/ISkyloDevice.h"

namespace VexaCore {

namespace {

using Model = VexaCameraManager::Model;

// Any product ID of the type.
constexpr int AnyProduct = -1;
// The product ID a blank bridge's camera is built with under the blank-as-Pelda switch: the
// first Pelda model's.
constexpr uint16_t BlankAsPeldaProductID = 0xDFC1;

struct FactoryRow
{
    VexaUSBDeviceType type;
    int productID;
    Model model;
    bool variant;   // the Sony models' second variant of the same sensor
};

// The factory: what each kind of libusb device is built as. A device that no row names gets
// no camera (FlyCapture, legacy and remote devices have managers of their own; an FX3 product
// ID outside the camera range, such as the boot loader's, is no camera).
constexpr FactoryRow Factory[] = {
    {USBDeviceTypeFX3, 0xDFC0, Model::FX3Blank, false},
    {USBDeviceTypeFX3, 0xDFC1, Model::VexaPelda, false},
    {USBDeviceTypeFX3, 0xDFC2, Model::SonyIMX428, false},
    {USBDeviceTypeFX3, 0xDFC3, Model::VexaPelda, false},
    {USBDeviceTypeFX3, 0xDFC4, Model::SonyIMX249, false},
    {USBDeviceTypeFX3, 0xDFC5, Model::SonyIMX304, false},
    {USBDeviceTypeFX3, 0xDFC6, Model::VexaPelda, false},
    {USBDeviceTypeFX3, 0xDFC7, Model::SonyIMX428EC, false},
    {USBDeviceTypeFX3, 0xDFC8, Model::SonyIMX455, false},
    {USBDeviceTypeFX3, 0xDFC9, Model::SonyIMX304, true},
    {USBDeviceTypeFX3, 0xDFCA, Model::E2V, false},
    {USBDeviceTypeFX3, 0xDFCB, Model::SonyIMX249, true},
    {USBDeviceTypeFX3, 0xDFCC, Model::SonyIMX428, true},
    {USBDeviceTypeVym, AnyProduct, Model::Vym, false},
    {USBDeviceTypeZelk, AnyProduct, Model::Zelk, false},
    {USBDeviceTypeBrivo, AnyProduct, Model::Brivo, false},
    {USBDeviceTypeSciCam, AnyProduct, Model::SciCam, false},
    {USBDeviceTypeSonySci, AnyProduct, Model::SonySci, false},
    {USBDeviceTypeTestCamera, AnyProduct, Model::TestCamera, false},
};

}   // namespace

VexaCameraManager::VexaCameraManager(ICorvanHandleGenerator* generator)
    : VexaCameraManagerBase(generator)
{}

VexaCameraManager::~VexaCameraManager()
{
    // The worker may be in CreateCamera, which reads this object: it ends before anything goes.
    ShutdownAndJoin();
}

bool VexaCameraManager::AddDevice(ILibUSBDevice* device)
{
    return AddCamera(device) != nullptr;
}

VexaCameraManager::Choice VexaCameraManager::ChoiceFor(VexaUSBDeviceType type, int productID,
                                                       bool blankAsPelda)
{
    for (const FactoryRow& row : Factory) {
        if (row.type != type || (row.productID != AnyProduct && row.productID != productID))
            continue;
        if (row.model == Model::FX3Blank && blankAsPelda)
            return Choice{Model::VexaPelda, false, BlankAsPeldaProductID};
        return Choice{row.model, row.variant, static_cast<uint16_t>(productID)};
    }
    return Choice{};
}

bool VexaCameraManager::IsSameDevice(IVexaCameraEditor* camera, void* device)
{
    if (camera == nullptr || device == nullptr || camera->Device() == nullptr)
        return false;
    // A void* device is always exactly the transport's interface pointer. This manager only
    // ever lists libusb cameras, so the FlyCapture, legacy and remote branches never match
    // here; they keep the test complete for every camera type.
    switch (camera->GetDeviceType()) {
        case USBDeviceTypeFlyCapture:
            return static_cast<IFlyCaptureDevice*>(camera->Device())->SerialNumber() ==
                static_cast<IFlyCaptureDevice*>(device)->SerialNumber();
        case USBDeviceTypeUSB1:
            return static_cast<IUSB1Device*>(camera->Device())
                ->IsTheSameAs(static_cast<IUSB1Device*>(device));
        case USBDeviceTypeSkylo:
            return static_cast<ISkyloDevice*>(camera->Device())
                ->IsTheSameAs(static_cast<ISkyloDevice*>(device));
        default:
            return static_cast<ILibUSBDevice*>(camera->Device())
                ->IsTheSameAs(static_cast<ILibUSBDevice*>(device));
    }
}

IVexaCameraEditor* VexaCameraManager::CreateCamera(void* handle, void* device)
{
    auto* usb = static_cast<ILibUSBDevice*>(device);
    if (usb == nullptr)
        return nullptr;
    // Both switches are read at each creation: a host may change them between connects.
    const Choice choice =
        ChoiceFor(usb->Type(), usb->PID(), FX3DebugSettings::SetBlankAsVexaPelda.load());
    const bool coolingOff = coolingOff_.load();
    // The Sony cameras are given no FX3 device: each makes its own over the libusb device.
    switch (choice.model) {
        case Model::None:
            return nullptr;
        case Model::FX3Blank:
            return new VexaCameraFX3Blank(handle, usb);
        case Model::VexaPelda:
            return new VexaCameraVexaPelda(handle, usb, choice.productID);
        case Model::SonyIMX428:
            return new VexaCameraSonyIMX428(handle, usb, nullptr, coolingOff, choice.variant);
        case Model::SonyIMX249:
            return new VexaCameraSonyIMX249(handle, usb, nullptr, coolingOff, choice.variant);
        case Model::SonyIMX304:
            return new VexaCameraSonyIMX304(handle, usb, nullptr, coolingOff, choice.variant);
        case Model::SonyIMX428EC:
            return new VexaCameraSonyIMX428EC(handle, usb, nullptr, coolingOff);
        case Model::SonyIMX455:
            return new VexaCameraSonyIMX455(handle, usb, nullptr, coolingOff);
        case Model::E2V:
            return new VexaCameraE2V(handle, usb);
        case Model::Vym:
            return new VexaCameraVym(handle, usb);
        case Model::Zelk:
            return new VexaCameraZelk(handle, usb);
        case Model::Brivo:
            return new VexaCameraBrivo(handle, usb);
        case Model::SciCam:
            return new VexaCameraSciCam(handle, usb);
        case Model::SonySci:
            return new VexaCameraSonySci(handle, usb);
        case Model::TestCamera:
            return new VexaCameraTestCamera(handle, usb);
    }
    return nullptr;
}

}   // namespace VexaCore
