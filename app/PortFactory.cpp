// The one place that names the concrete serial port class.
#include "app/PortFactory.h"

#include "reader/SerialCom.h"

namespace ictag {

std::unique_ptr<SerialLine> MakeReaderPort() { return std::make_unique<CSerialCom>(); }

}  // namespace ictag
