#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/Utf16.h"
#include "reader/PortList.h"
#include "reader/ReaderDiscovery.h"

namespace ictag {
namespace {

// The port names that Windows lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM
// (value data such as "COM40"; the value names are the drivers' devices).
std::vector<std::string> ListedSerialPorts() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD valueNameSize = 256;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);  // room for a terminating zero
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, i, valueName, &valueNameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                      &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        names.push_back(Utf16ToUtf8(data));
    }
    RegCloseKey(key);
    return names;
}

}  // namespace

// Windows names its serial ports itself: COMn is the device \\.\COMn, which
// CSerialCom::Open forms from the name. COM1 to COM31 are tried whether or
// not Windows lists them; a port above COM31 only when it is listed.
std::vector<std::string> PlatformSerialPorts() {
    std::vector<std::string> ports;
    for (int n = 1; n <= kComPortCount; ++n) ports.push_back("COM" + std::to_string(n));
    for (std::string& high : ComPortsPast31(ListedSerialPorts())) ports.push_back(std::move(high));
    return ports;
}

}  // namespace ictag
