// Standard input of t55sim's socket commands, split into numbered lines as it arrives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace t55::simtool {

// A datagram's hexadecimal text is at most 131070 characters; a longer line cannot be one.
inline constexpr std::size_t kMaxLineLength = 256 * 1024;

// Splits the input into lines as it arrives in pieces, numbering them from 1.
class LineSplitter {
public:
    template <class OnLine>
    void Feed(std::string_view chunk, OnLine onLine) {
        while (!chunk.empty()) {
            const std::size_t newline = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, newline);
            if (!skipping_) {
                partial_.append(piece);
            }
            if (newline == std::string_view::npos) {
                if (!skipping_ && partial_.size() > kMaxLineLength) {
                    onLine(++number_, std::string_view{}, true);
                    partial_.clear();
                    skipping_ = true;
                }
                return;
            }
            if (!skipping_) {
                onLine(++number_, std::string_view(partial_), false);
            }
            partial_.clear();
            skipping_ = false;
            chunk.remove_prefix(newline + 1);
        }
    }

    // The last line may lack its newline.
    template <class OnLine>
    void Finish(OnLine onLine) {
        if (!skipping_ && !partial_.empty()) {
            onLine(++number_, std::string_view(partial_), false);
        }
        partial_.clear();
        skipping_ = false;
    }

private:
    std::string partial_;
    std::size_t number_ = 0;
    bool skipping_ = false;  // inside a line already refused as too long
};

}  // namespace t55::simtool
