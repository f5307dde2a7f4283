/*
 * Renders a device's descriptor and layout in the forms in which Linux shows a USB device: its
 * node name, its raw descriptor bytes, and a text record that umockdev can load. Record combines
 * the others' output, embedding the bytes from Descriptors as hex and formatting bus and address
 * to match DeviceNode. The path helpers place a device below its root hub in sysfs, and the root
 * hub itself is built as an ordinary node with fixed values.
 */
#include "sim/usbfs/SimUsbfsDescriptors.h"

#include <cstdio>

namespace VexaSim {

namespace {

constexpr const char* ControllerPath = "/devices/pci0000:00/0000:00:14.0";

// USB descriptors are little-endian, so the low byte goes first: 0x0200 is stored as 00 02.
void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Two digits per byte, high half first and without separators: 0x09 becomes "09", so the text is
// always twice as long as the data.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// The format must hold exactly one conversion for an unsigned value. Output beyond 31 characters
// would be cut off by snprintf, not overflow.
std::string Format(const char* format, unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The speed sysfs shows, in Mbit/s, as the release number suggests.
const char* Speed(uint16_t bcdUSB)
{
    // Tested from the highest release down, so in-between numbers fall to the class below: 0x0210
    // gives 480 and 0x0110 gives 12.
    if (bcdUSB >= 0x0300)
        return "5000";
    if (bcdUSB >= 0x0200)
        return "480";
    return "12";
}

}   // namespace

std::string SimUsbfsNode::DeviceNode() const
{
    char text[32];
    std::snprintf(text, sizeof text, "/dev/bus/usb/%03d/%03d", busNumber, address);
    return text;
}

std::vector<uint8_t> SimUsbfsNode::Descriptors() const
{
    std::vector<uint8_t> out;
    out.push_back(LIBUSB_DT_DEVICE_SIZE);
    out.push_back(LIBUSB_DT_DEVICE);
    Put16(out, descriptor.bcdUSB);
    out.push_back(descriptor.bDeviceClass);
    out.push_back(descriptor.bDeviceSubClass);
    out.push_back(descriptor.bDeviceProtocol);
    // Zero is no valid packet size for endpoint 0, so a descriptor that leaves it unset gets 64.
    out.push_back(descriptor.bMaxPacketSize0 != 0 ? descriptor.bMaxPacketSize0 : 64);
    Put16(out, descriptor.idVendor);
    Put16(out, descriptor.idProduct);
    Put16(out, descriptor.bcdDevice);
    out.push_back(descriptor.iManufacturer);
    out.push_back(descriptor.iProduct);
    out.push_back(descriptor.iSerialNumber);
    out.push_back(static_cast<uint8_t>(layout.configurations.size()));

    for (int value : layout.configurations) {
        int alternates = 0;
        for (const auto& [number, settings] : layout.interfaces)
            alternates += static_cast<int>(settings.size());
        // The total covers the configuration header and each alternate setting, at 9 bytes apiece.
        // Interface 0 with settings 0 and 1 plus interface 1 with setting 0 makes 9 + 3 * 9 = 36.
        // It must match the bytes pushed below, so describing endpoints would have to enlarge it.
        uint16_t total =
            static_cast<uint16_t>(LIBUSB_DT_CONFIG_SIZE + alternates * LIBUSB_DT_INTERFACE_SIZE);
        out.push_back(LIBUSB_DT_CONFIG_SIZE);
        out.push_back(LIBUSB_DT_CONFIG);
        Put16(out, total);
        // Counts interfaces, not their alternate settings: the example above has 2 here although
        // three interface descriptors follow. Each configuration lists the same interfaces, as the
        // layout does not tell them apart.
        out.push_back(static_cast<uint8_t>(layout.interfaces.size()));
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(0);   // no configuration string
        out.push_back(0x80);   // bus-powered
        out.push_back(50);   // 100 mA
        for (const auto& [number, settings] : layout.interfaces) {
            for (int alternate : settings) {
                out.push_back(LIBUSB_DT_INTERFACE_SIZE);
                out.push_back(LIBUSB_DT_INTERFACE);
                out.push_back(static_cast<uint8_t>(number));
                out.push_back(static_cast<uint8_t>(alternate));
                out.push_back(0);   // no endpoints described
                out.push_back(descriptor.bDeviceClass == LIBUSB_CLASS_HUB ? LIBUSB_CLASS_HUB
                                                                          : 0xFF);
                out.push_back(0);
                out.push_back(0);
                out.push_back(0);
            }
        }
    }
    return out;
}

std::string SimUsbfsNode::Record() const
{
    const std::string address3 = Format("%03u", static_cast<unsigned>(address));
    const std::string bus3 = Format("%03u", static_cast<unsigned>(busNumber));
    std::string record;
    record += "P: " + sysPath + "\n";
    // The same three-digit numbers as in DeviceNode, which Arrive uses to attach the ioctl
    // handler; if the two differed, the handler would be attached to a node that this record does
    // not create.
    record += "N: bus/usb/" + bus3 + "/" + address3 + "\n";
    record += "E: SUBSYSTEM=usb\n";
    record += "E: DEVTYPE=usb_device\n";
    record += "E: DRIVER=usb\n";
    record += "E: DEVNAME=bus/usb/" + bus3 + "/" + address3 + "\n";   // as the kernel's uevent
    record += "E: BUSNUM=" + bus3 + "\n";
    record += "E: DEVNUM=" + address3 + "\n";
    // PRODUCT has hex without leading zeros, unlike the idVendor and idProduct attributes: the
    // root hub gives 1d6b/2/601 here but 0002 as its idProduct.
    record += "E: PRODUCT=" + Format("%x", descriptor.idVendor) + "/" +
        Format("%x", descriptor.idProduct) + "/" + Format("%x", descriptor.bcdDevice) + "\n";
    // Attribute files end with a newline, as the kernel's do ("\\n" in umockdev's format).
    const std::string end = "\\n\n";
    record += "A: busnum=" + std::to_string(busNumber) + end;
    record += "A: devnum=" + std::to_string(address) + end;
    record += "A: idVendor=" + Format("%04x", descriptor.idVendor) + end;
    record += "A: idProduct=" + Format("%04x", descriptor.idProduct) + end;
    record += "A: bcdDevice=" + Format("%04x", descriptor.bcdDevice) + end;
    record += "A: bDeviceClass=" + Format("%02x", descriptor.bDeviceClass) + end;
    record += "A: bNumConfigurations=" + std::to_string(layout.configurations.size()) + end;
    // An unconfigured device (0 or less) gets an attribute holding just the newline, not the
    // number 0.
    record += "A: bConfigurationValue=" +
        (configuration > 0 ? std::to_string(configuration) : std::string()) + end;
    record += "A: speed=" + std::string(Speed(descriptor.bcdUSB)) + end;
    // A binary attribute given in hex, so it ends the line without the escaped newline, which
    // would not belong to the descriptor bytes.
    record += "H: descriptors=" + Hex(Descriptors()) + "\n";
    return record;
}

// Bus 1 and port 3 give a path ending in /usb1/1-3, directly below the path that SimUsbfsRootHub
// sets for the same bus.
std::string SimUsbfsPortPath(int busNumber, int port)
{
    return std::string(ControllerPath) + "/usb" + std::to_string(busNumber) + "/" +
        std::to_string(busNumber) + "-" + std::to_string(port);
}

// The hub takes address 1 and is the sysfs parent of the ports, which is why the bus adds it
// before a device can arrive. With one configuration and one interface its descriptors come to 18
// + 9 + 9 = 36 bytes.
SimUsbfsNode SimUsbfsRootHub(int busNumber)
{
    SimUsbfsNode hub;
    hub.busNumber = busNumber;
    hub.address = 1;
    hub.sysPath = std::string(ControllerPath) + "/usb" + std::to_string(busNumber);
    hub.configuration = 1;
    hub.descriptor.bcdUSB = 0x0200;
    hub.descriptor.bDeviceClass = LIBUSB_CLASS_HUB;
    hub.descriptor.bDeviceProtocol = 1;
    hub.descriptor.bMaxPacketSize0 = 64;
    hub.descriptor.idVendor = 0x1D6B;   // the Linux Foundation's root hubs
    hub.descriptor.idProduct = 0x0002;
    hub.descriptor.bcdDevice = 0x0601;
    hub.descriptor.iManufacturer = 3;
    hub.descriptor.iProduct = 2;
    hub.descriptor.iSerialNumber = 1;
    hub.layout.configurations = {1};
    hub.layout.interfaces = {{0, {0}}};
    return hub;
}

}   // namespace VexaSim
