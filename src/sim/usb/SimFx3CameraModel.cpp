/*
 * Builds simulated cameras already filled with the answers one product ID should give. ForModel
 * creates the camera, seeds its blocks and values, picks the read-out geometry and then hands the
 * FPGA the image from BitstreamOf, which leaves the choice to ImageOf. Geometry and bitstream come
 * from two separate switches over the product ID, so a new model needs an entry in both.
 * ForTestCamera seeds neither FPGA nor read-out and installs an answer hook that counts reads.
 */
#include "sim/usb/SimFx3CameraModel.h"

#include <atomic>

#include "device/images/BuiltInImages.h"

namespace VexaSim {

namespace {
// Lays the words out low byte first, so 4660 (0x1234) becomes the bytes 34 12.
SimFx3Camera::Bytes Words(std::initializer_list<uint16_t> words)
{
    SimFx3Camera::Bytes bytes;
    for (uint16_t word : words) {
        bytes.push_back(static_cast<unsigned char>(word & 0xFF));
        bytes.push_back(static_cast<unsigned char>(word >> 8));
    }
    return bytes;
}

VexaCore::BuiltInImageId ImageOf(uint16_t productID, bool& known)
{
    using VexaCore::BuiltInImageId;
    known = true;
    switch (productID) {
        case 0xDFCA:
            return BuiltInImageId::BitstreamE2V;
        case 0xDFC0:
        case 0xDFC1:
        case 0xDFC3:
        case 0xDFC6:
            return BuiltInImageId::BitstreamPelda;
        case 0xDFC2:
        case 0xDFC4:
        case 0xDFC5:
        case 0xDFC9:
        case 0xDFCB:
        case 0xDFCC:
            return BuiltInImageId::BitstreamIMX428;
        case 0xDFC7:
            return BuiltInImageId::BitstreamIMX428EC;
        case 0xDFC8:
            return BuiltInImageId::BitstreamIMX455;
        default:
            // The image returned here is only a filler; callers must test known before using it.
            known = false;
            return BuiltInImageId::BitstreamE2V;
    }
}
}   // namespace

SimFx3Camera::Bytes SimFx3CameraModel::BitstreamOf(uint16_t productID)
{
    bool known = false;
    VexaCore::BuiltInImageId id = ImageOf(productID, known);
    // Without bytes ForModel sets no expected image, and the FPGA then judges a stream by its sync
    // bytes alone.
    if (!known)
        return {};
    VexaCore::BuiltInImage image = VexaCore::BuiltInImages::Get(id);
    return SimFx3Camera::Bytes(image.data, image.data + image.length);
}

std::shared_ptr<SimFx3Camera> SimFx3CameraModel::ForModel(uint16_t productID)
{
    auto camera = std::make_shared<SimFx3Camera>(productID);
    camera->SetBlock(0xC2, Words({1, 2, 3, 4, 5, 6}));
    camera->SetWord(0x12, SerialNumber);
    camera->SetWord(0x13, 0);
    camera->SetWord(0x14, 0);
    camera->SetWord(0x607, 0);
    if (productID == 0xDFCA)
        camera->SetWord(0xA10, 1);
    switch (productID) {
        case 0xDFCA:
            camera->Readout().SetModel(SimFx3Readout::E2vModel());
            break;
        case 0xDFC8:
            camera->Readout().SetModel(SimFx3Readout::Imx455Model());
            break;
        case 0xDFC4:
        case 0xDFCB:
            camera->Readout().SetModel(SimFx3Readout::SonyModel(1920, 1200));
            break;
        case 0xDFC5:
        case 0xDFC9:
            camera->Readout().SetModel(SimFx3Readout::SonyModel(4096, 3000));
            break;
        case 0xDFC2:
        case 0xDFC7:
        case 0xDFCC:
            camera->Readout().SetModel(SimFx3Readout::SonyModel(3208, 2200));
            break;
        // Also takes product IDs that ImageOf does not list.
        default:
            camera->Readout().SetModel(SimFx3Readout::PeldaModel());
            break;
    }
    SimFx3Camera::Bytes bitstream = BitstreamOf(productID);
    if (!bitstream.empty())
        camera->Fpga().ExpectImage(std::move(bitstream));
    return camera;
}

std::shared_ptr<SimFx3Camera> SimFx3CameraModel::ForTestCamera(int readyAtRead)
{
    auto camera = std::make_shared<SimFx3Camera>(TestCameraPID);
    camera->SetWord(20001, 1);
    camera->SetWord(20002, 1);
    // Shared so that copies of the hook use one count that outlives this function; atomic because
    // the camera holds no lock while a hook runs.
    auto reads = std::make_shared<std::atomic<int>>(0);
    camera->OnAnswer(10001, [reads, readyAtRead](uint16_t, SimFx3Camera::Bytes& answer) {
        const int read = ++*reads;
        // With readyAtRead 3, reads 1 and 2 answer 0 and read 3 onward answers 1. Zero or a
        // negative number never turns ready.
        const bool ready = readyAtRead > 0 && read >= readyAtRead;
        answer = Words({static_cast<uint16_t>(ready ? 1 : 0)});
        return 0;
    });
    return camera;
}

}   // namespace VexaSim
