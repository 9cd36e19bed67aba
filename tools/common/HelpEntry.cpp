// The help of one command, out of the entry the tool's whole reference shows it with.
#include "tools/common/HelpEntry.h"

#include <vector>

namespace t55::tools {
namespace {

constexpr std::size_t kColumns = 80;
// Entries indent their synopsis by 2 and its continuations by 7 or more; the text below by 6.
constexpr std::size_t kSynopsisIndent = 2;
constexpr std::size_t kContinuationIndent = 7;

// The synopsis' words, a bracketed or parenthesised group kept whole unless it holds groups of
// its own, which may then go on the next line.
std::vector<std::string> Groups(std::string_view synopsis) {
    std::vector<std::string> groups;
    std::string current;
    int depth = 0;
    for (std::size_t i = 0; i < synopsis.size(); ++i) {
        const char c = synopsis[i];
        const bool nextOpens = i + 1 < synopsis.size() && synopsis[i + 1] == '[';
        if (c == ' ' && (depth == 0 || nextOpens)) {
            if (!current.empty()) {
                groups.push_back(current);
                current.clear();
            }
            continue;
        }
        depth += (c == '[' || c == '(') ? 1 : (c == ']' || c == ')') ? -1 : 0;
        current += c;
    }
    if (!current.empty()) {
        groups.push_back(current);
    }
    return groups;
}

}  // namespace

std::string CommandHelp(std::string_view program, std::string_view entry) {
    std::string synopsis;
    std::size_t at = 0;
    while (at < entry.size()) {
        const std::size_t end = std::min(entry.find('\n', at), entry.size());
        const std::string_view line = entry.substr(at, end - at);
        const std::size_t indent = line.find_first_not_of(' ');
        const bool continues =
            at == 0 ? indent == kSynopsisIndent
                    : indent != std::string_view::npos && indent >= kContinuationIndent;
        if (!continues) {
            break;
        }
        synopsis += std::string(line.substr(indent)) + ' ';
        at = end + 1;
    }
    const std::string start = "usage: " + std::string(program);
    const std::string continuation(start.size() + 1, ' ');
    std::string text = start;
    std::size_t lineLength = text.size();
    for (const std::string& group : Groups(synopsis)) {
        if (lineLength + 1 + group.size() > kColumns && lineLength > continuation.size()) {
            text += '\n' + continuation + group;
            lineLength = continuation.size() + group.size();
        } else {
            text += ' ' + group;
            lineLength += 1 + group.size();
        }
    }
    text += '\n';
    if (at < entry.size()) {
        text += entry.substr(at);
    }
    return text;
}

}  // namespace t55::tools
