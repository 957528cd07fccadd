// The one place that names the concrete serial port class.
#include "app/PortFactory.h"

namespace ictag {
namespace {

// Stands in until the termios port is linked in: every open fails, so a scan
// finds no reader.
class NoSerialPort final : public SerialLine {
public:
    int Open(const std::string&) override { return 0; }
    OpenError LastOpenError() const override { return OpenError::NoDevice; }
    int SetCommParams(std::uint32_t, std::uint8_t, std::int32_t, std::uint8_t, std::uint8_t) override { return 0; }
    int SetTimeouts(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    int WriteByte(std::int32_t) override { return 0; }
    int ReadByte(std::uint8_t& out) override {
        out = 0;
        return 0;
    }
    void Close() override {}
    bool IsOpen() const override { return false; }
};

}  // namespace

std::unique_ptr<SerialLine> MakeReaderPort() { return std::make_unique<NoSerialPort>(); }

}  // namespace ictag
