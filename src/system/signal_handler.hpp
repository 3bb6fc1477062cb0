// A signal's handler, set with the kernel's own call where the kernel
// lets it.
#pragma once

namespace linewatch {

using SignalHandler = void (*)(int);

// Sets the handler of signal: SIG_DFL, SIG_IGN or a function, with no
// flags (a call the signal interrupts returns EINTR) and no other signal
// blocked while it runs. Returns 0 or the error number.
int setSignalHandler(int signal, SignalHandler handler);

}  // namespace linewatch
