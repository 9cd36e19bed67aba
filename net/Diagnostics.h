// Where the plain network layer tells of the failures it passes over without a word (an adapter
// list it could not read, an address it would not probe): the console routes them to its t55.net
// log lines, the command-line tools leave them unheard.
#pragma once

#include <string_view>

namespace t55::net {

using DiagnosticListener = void (*)(std::string_view line);

// Replaces the listener; null stops the telling. Safe to call from any thread.
void SetDiagnosticListener(DiagnosticListener listener);

// Hands `line` to the listener, if one is set.
void Diagnose(std::string_view line);

}  // namespace t55::net
