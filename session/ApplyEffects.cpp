// Applying a datagram's decoded effects in their order.
#include "session/ApplyEffects.h"

#include <QLoggingCategory>
#include <exception>
#include <type_traits>
#include <variant>

#include "net/Logging.h"
#include "net/UdpEndpoint.h"

namespace t55::session {

using namespace t55::protocol;

// Walks the effects once and calls the target method that belongs to each variant type. `applied`
// counts completed effects; it identifies the last one and tells the handlers where the work
// stopped. An exception from the target ends the loop, is logged and becomes false, so it does not
// reach the caller. An empty list returns true.
bool applyEffects(const Effects& effects, EffectTarget& target) noexcept {
    std::size_t applied = 0;
    try {
        for (const Effect& effect : effects) {
            // With three effects, `applied` is 2 when the third is reached, so only that one
            // counts as last.
            const bool last = applied + 1 == effects.size();
            std::visit(
                [&target, last](const auto& e) {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<E, ReportEffect>) {
                        target.setReportText(e.text);
                    } else if constexpr (std::is_same_v<E, CardEffect>) {
                        target.setCardText(e.text);
                    } else if constexpr (std::is_same_v<E, DataEffect>) {
                        target.setDataText(e.text);
                    } else if constexpr (std::is_same_v<E, StatusEffect>) {
                        target.setStatusText(e.text);
                    } else if constexpr (std::is_same_v<E, ClockEffect>) {
                        target.setClockTexts(e.fields);
                    } else if constexpr (std::is_same_v<E, ReaderEffect>) {
                        target.addOrReplaceReader(e.columns);
                    } else if constexpr (std::is_same_v<E, MessageEffect>) {
                        target.showMessage(e.text);
                    } else {
                        // An effect type added without a branch of its own stops the build here
                        // and is not taken for a send.
                        static_assert(std::is_same_v<E, SendEffect>);
                        // A send with effects behind it must fail now, while its exception can
                        // still stop them.
                        if (last) {
                            target.sendLast(e.address, e.port, e.bytes);
                        } else {
                            target.send(e.address, e.port, e.bytes);
                        }
                    }
                },
                effect);
            // Reached only when the visit did not throw. If the second of five effects fails,
            // `applied` stays 1: the refusal message reports 5 - 1 = 4 dropped, counting the
            // failed reply itself, and the other messages name effect 2.
            ++applied;
        }
        return true;
    } catch (const net::SendError& refused) {
        // The operator is not told (the next datagram is handled normally); the log says which
        // effects the refused reply cost.
        qCWarning(net::lcReceive) << "reply refused, datagram's remaining"
                                  << effects.size() - applied
                                  << "effects dropped:" << refused.what();
        return false;
    } catch (const std::exception& failure) {
        qCWarning(net::lcReceive) << "datagram abandoned at effect" << applied + 1 << "of"
                                  << effects.size() << ":" << failure.what();
        return false;
    } catch (...) {
        // What lands here has no what() to log, but it must still be caught, since an exception
        // leaving a noexcept function ends the program.
        qCWarning(net::lcReceive) << "datagram abandoned at effect" << applied + 1 << "of"
                                  << effects.size();
        return false;
    }
}

}  // namespace t55::session
