// Which serial ports are present: the COM numbers the port dialog offers, and every serial
// device with the name the system gives it.
#include <fcntl.h>
#include <libserialport.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "device/port_claims.h"
#include "device/serial_port.h"

int EnumeratePorts(int* numbers, int* count) {
    int found = 0;
    for (int n = 1; n <= 255; ++n) {
        const std::string path = "/dev/ttyS" + std::to_string(n - 1);
        struct stat node {};
        if (stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) continue;
        bool present = port_claims::IsClaimed(node.st_rdev);  // open here: in use, so present
        if (!present) {
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
                present = true;
            } else {
                // Held by another program, or not ours to open: the port is still there.
                // A node without a UART behind it fails with EIO and does not count.
                present = errno == EBUSY || errno == EACCES;
            }
        }
        if (present) {
            if (numbers != nullptr) numbers[found] = n;
            ++found;
        }
    }
    if (count != nullptr) *count = found;
    return found;
}

std::vector<SerialDeviceInfo> ListSerialDevices() {
    std::vector<SerialDeviceInfo> devices;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK || list == nullptr) return devices;
    for (sp_port** p = list; *p != nullptr; ++p) {
        const char* name = sp_get_port_name(*p);
        if (name == nullptr) continue;
        SerialDeviceInfo info;
        info.path = name;
        // A USB adapter's product name says most; the generic description of a built-in port
        // is often just its device name again, which tells the user nothing.
        const char* product =
            sp_get_port_transport(*p) == SP_TRANSPORT_USB ? sp_get_port_usb_product(*p) : nullptr;
        const char* description = product != nullptr ? product : sp_get_port_description(*p);
        if (description != nullptr) {
            const std::string text = description;
            const std::string base = info.path.substr(info.path.rfind('/') + 1);
            if (text != info.path && text != base) info.description = text;
        }
        devices.push_back(std::move(info));
    }
    sp_free_port_list(list);
    return devices;
}

std::string DescribeSerialDevice(const SerialDeviceInfo& device) {
    if (!device.description.empty()) return device.description;
    // The built-in ports are also known by their COM names.
    const std::string ttyS = "/dev/ttyS";
    if (device.path.rfind(ttyS, 0) != 0) return {};
    const std::string number = device.path.substr(ttyS.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() >= 4)
        return {};
    return "COM" + std::to_string(std::stoi(number) + 1);
}
