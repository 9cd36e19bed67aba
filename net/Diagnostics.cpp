// The plain network layer's one diagnostic listener.
#include "net/Diagnostics.h"

#include <atomic>

namespace t55::net {

namespace {

std::atomic<DiagnosticListener> listener{nullptr};

}  // namespace

void SetDiagnosticListener(DiagnosticListener newListener) {
    listener.store(newListener);
}

void Diagnose(std::string_view line) {
    if (const DiagnosticListener current = listener.load()) {
        current(line);
    }
}

}  // namespace t55::net
