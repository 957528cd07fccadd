/*
 * Uses the caller's argument array itself, uncopied; restoring the console does nothing.
 */
#include "cli/ProcessArguments.h"

namespace ictag::cli {

ProcessArguments::ProcessArguments(int count, char** values) : argc(count), argv(values) {}

void RestoreConsole() {}

}  // namespace ictag::cli
