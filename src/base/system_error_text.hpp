// The fixed English text of a Linux error number.
#pragma once

#include "fixed_text.hpp"

namespace linewatch {

// The longest entry is 48 bytes; "errno -2147483648" is 17.
using SystemErrorText = FixedText<64>;

// The table's text for 1..133, which for 133 (EHWPOISON) is "unknown error
// 133"; "errno <n>" for other numbers and the three unassigned ones (0, 41,
// 58).
SystemErrorText systemErrorText(int number);

}  // namespace linewatch
