#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libusb.h>

#include "sim/usb/SimUsbTypes.h"

namespace VexaSim {

// What the kernel shows of one USB device in sysfs, written from a device descriptor and a
// layout: the "descriptors" attribute (the device descriptor, then every configuration with its
// interfaces and alternate settings, in bus byte order) and the attributes and uevent properties
// that libusb and libudev read. The personalities describe no endpoints, so each interface
// descriptor declares none; libusb's transfer path does not consult them.
struct SimUsbfsNode
{
    int busNumber = 1;
    int address = 0;   // the device number on the bus, 1 to 127
    std::string sysPath;   // "/devices/.../usb1/1-3"
    int configuration = 0;   // the active configuration value (0: unconfigured)
    libusb_device_descriptor descriptor{};
    SimUsbLayout layout;

    // "/dev/bus/usb/001/002"
    std::string DeviceNode() const;
    std::vector<uint8_t> Descriptors() const;
    // The device as umockdev_testbed_add_from_string reads it, with its "N:" device-node line.
    std::string Record() const;
};

// The sysfs path of the device on a root-hub port of bus busNumber.
std::string SimUsbfsPortPath(int busNumber, int port);

// A root hub for bus busNumber: the parent of the simulated devices, so that the bus exists
// (with a node under /dev/bus/usb) even before the first device arrives.
SimUsbfsNode SimUsbfsRootHub(int busNumber);

}   // namespace VexaSim
