// Texts from a file or an option shown to the operator: a control
// character is written out ("\x1B", "\n", "\u009B"), never sent to the
// terminal or a box as it is.
#pragma once

#include <string>
#include <string_view>

namespace ictag {

// `text` with every C0 control, DEL and C1 control written as an escape,
// and every byte that is not part of UTF-8 as "\xNN"; the rest as it is.
std::string ShownText(std::string_view text);

}  // namespace ictag
