// The options that fill in a tag form on the command line, shared by the
// commands that build or write a tag image. A CliOperator answers the core's
// questions about the form's controls with their values, so the form is
// then collected exactly as the dialog's is.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

namespace ictag::cli {

struct FormOptions {
    std::string url, popup, to, cc, title, body;  // UTF-8
    bool mail = false;
    int volume = 3, soundType = 0, led = 3;  // items 0 to 3 of the dialog's lists
    bool initCard = false;
    bool yes = false;  // OK to every keyword confirmation
};

// getopt_long() values of the form options start here; a command's own
// options use values below it.
inline constexpr int kFirstFormOption = 0x1000;

// The form options' getopt_long() entries, one per row of their table, to be
// followed by the command's own.
std::vector<option> FormLongOptions();

// Takes one getopt_long() result. Returns false when `id` is not a form
// option. Otherwise returns true and leaves `error` empty, or sets it to a
// one-line description of a bad value.
bool TakeFormOption(int id, const char* value, FormOptions& form, std::string& error);

// What the form's controls hold: the six texts, the three combo boxes (-1:
// nothing selected), the mail and initialisation-card checkboxes. Any other
// control is empty, has nothing selected, is unchecked.
std::string FormText(const FormOptions& form, int control);
int FormComboIndex(const FormOptions& form, int control);
int FormCheckState(const FormOptions& form, int control);

// The help lines of the form options.
const std::string& FormOptionsHelp();

}  // namespace ictag::cli
