// The program's version, as the about box and --version show it.
#pragma once

namespace ictag {

inline constexpr const char* kProgramVersion = "1.0.8.729";

}  // namespace ictag
