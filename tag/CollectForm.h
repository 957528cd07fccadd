// The form record and the dialog's controls: copying the entries into the
// record before a write, and the mail switch.
#pragma once

#include "platform/Operator.h"
#include "tag/TagForm.h"

namespace ictag {

// Copies the six texts (converted to code page 932, each cut to at most 239
// bytes without splitting a double-byte character), the three combo indices
// (no selection gives 0xFF) and the initialisation-card check into `form`.
// Leaves mailEnabled and the keyword fields alone.
// Returns 1; returns 0, after showing why and with `form` unchanged, when a
// text that goes to the tag holds a character code page 932 lacks. With the
// mail part off the mail texts do not go to the tag: such a mail text is
// then stored empty instead.
int CollectForm(Operator& op, TagForm& form);

// The click handler of IDC_SEND_MAIL: mailEnabled follows the checkbox, and
// the four mail edits are enabled with it.
void OnBnClickedSendMail(Operator& op, TagForm& form);

}  // namespace ictag
