// Applying decoded effects to the window.
#include "ui/ReceivePath.h"

#include <type_traits>

namespace t55::ui {

using namespace t55::protocol;

// Turns a list of decoded effects into calls on the target, one call per effect and in list order,
// choosing the method by the type the variant holds. Whatever a call throws, of any type, ends the
// loop and becomes the return value false, so nothing escapes the noexcept boundary. For example,
// if the second of three effects throws, the first stays applied and the third is never tried; an
// empty list returns true.
bool ApplyEffects(const Effects& effects, EffectTarget& target) noexcept {
    try {
        for (const Effect& effect : effects) {
            std::visit(
                [&target](const auto& e) {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<E, ReportEffect>) {
                        target.SetReportText(e.text);
                    } else if constexpr (std::is_same_v<E, CardEffect>) {
                        target.SetCardText(e.text);
                    } else if constexpr (std::is_same_v<E, DataEffect>) {
                        target.SetDataText(e.text);
                    } else if constexpr (std::is_same_v<E, StatusEffect>) {
                        target.SetStatusText(e.text);
                    } else if constexpr (std::is_same_v<E, ClockEffect>) {
                        target.SetClockTexts(e.fields);
                    } else if constexpr (std::is_same_v<E, ReaderEffect>) {
                        target.AddOrReplaceReader(e.columns);
                    } else if constexpr (std::is_same_v<E, MessageEffect>) {
                        target.ShowMessage(e.text);
                    } else {
                        // A new kind of effect without its own branch stops the build here instead
                        // of being treated as a datagram to send.
                        static_assert(std::is_same_v<E, SendEffect>);
                        target.Send(e.address, e.port, e.bytes);
                    }
                },
                effect);
        }
        return true;
    } catch (...) {
        // A failure while a datagram is handled abandons the rest of it without a word; the
        // next datagram is handled normally.
        return false;
    }
}

}  // namespace t55::ui
