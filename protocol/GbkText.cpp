// GBK texts through the system's code page 936 converter.
#include "protocol/GbkText.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "core/Utf8Text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace t55::protocol {
namespace {

// Converts between UTF-8 and GBK through the platform's own converter, chosen at compile time.
// ToGbk cuts its input into characters, copies ASCII itself and hands longer characters to
// AppendGbk; FromGbk also copies ASCII itself and converts the rest, and FitText pads or cuts the
// result of ToGbk. Input that cannot be converted costs a substitute and at least one consumed
// byte, so both loops end. The iconv converters belong to one thread each, so threads share no
// conversion state.
constexpr std::uint8_t kUnrepresentable = '?';
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

#if defined(_WIN32)

constexpr UINT kGbkCodePage = 936;

// One well-formed character at a time, so that each one GBK lacks becomes its own "?".
void AppendGbk(std::string_view character, std::vector<std::uint8_t>& out) {
    // Two UTF-16 units hold any single character, as one above U+FFFF becomes a surrogate pair.
    wchar_t wide[2];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    char bytes[4];
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS Windows could put in a look-alike character without reporting
    // it; with the flag, such a character sets lossy.
    const int count = units > 0 ? WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide,
                                                      units, bytes, sizeof bytes, nullptr, &lossy)
                                : 0;
    if (count <= 0 || lossy) {
        out.push_back(kUnrepresentable);
        return;
    }
    out.insert(out.end(), bytes, bytes + count);
}

#else

// The converter of one direction, opened once per thread: glibc's "CP936" is code page 936.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // iconv_open reports failure as -1, not null. Throwing here also keeps the destructor from
        // running, so iconv_close never gets that value.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("the system has no converter from ") + from +
                                     " to " + to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; false when the converter refused it (nothing usable was written).
    bool Convert(std::string_view in, std::string& out) {
        // The all-null call puts the descriptor back into its initial state, so an earlier refused
        // conversion cannot affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* source = const_cast<char*>(in.data());
        std::size_t left = in.size();
        // Sized for the single character AppendGbk passes; a result that did not fit would count
        // as refused.
        char buffer[16];
        char* target = buffer;
        std::size_t room = sizeof buffer;
        if (iconv(cd_, &source, &left, &target, &room) == static_cast<std::size_t>(-1) ||
            left != 0) {
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        return true;
    }

    // Converts the longest convertible front of `in` and tells how many bytes it took.
    std::size_t ConvertFront(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* source = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[256];
        while (left > 0) {
            char* target = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t result = iconv(cd_, &source, &left, &target, &room);
            out.append(buffer, static_cast<std::size_t>(target - buffer));
            if (result != static_cast<std::size_t>(-1)) {
                break;
            }
            // A full buffer only means another round, since it was just emptied into `out`. Other
            // errors stop at the byte that could not be converted: for D6 D0 D6 the pair is
            // converted, the lone D6 stays, and 2 is returned.
            if (errno != E2BIG) {
                break;
            }
        }
        return in.size() - left;
    }

private:
    iconv_t cd_;
};

// The first call in a thread opens the converter and can throw; later calls reuse it.
Converter& ToGbkConverter() {
    thread_local Converter converter("CP936", "UTF-8");
    return converter;
}

Converter& FromGbkConverter() {
    thread_local Converter converter("UTF-8", "CP936");
    return converter;
}

void AppendGbk(std::string_view character, std::vector<std::uint8_t>& out) {
    std::string bytes;
    if (!ToGbkConverter().Convert(character, bytes) || bytes.empty()) {
        out.push_back(kUnrepresentable);
        return;
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
}

#endif

}  // namespace

std::vector<std::uint8_t> ToGbk(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    // GBK needs at most two bytes where UTF-8 needs two or more, so the result never outgrows the
    // input.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t length = core::Utf8CharacterLength(utf8);
        if (length == 0) {
            out.push_back(kUnrepresentable);
            utf8.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            out.push_back(static_cast<std::uint8_t>(utf8.front()));
        } else {
            AppendGbk(utf8.substr(0, length), out);
        }
        utf8.remove_prefix(length);
    }
    return out;
}

std::string FromGbk(std::span<const std::uint8_t> gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    std::string_view rest(reinterpret_cast<const char*>(gbk.data()), gbk.size());
    while (!rest.empty()) {
        // The second byte of a GBK pair can also lie below 0x80, so this test holds only because
        // pairs are consumed whole and `rest` starts at a character.
        if (static_cast<unsigned char>(rest.front()) < 0x80) {
            out.push_back(rest.front());
            rest.remove_prefix(1);
            continue;
        }
#if defined(_WIN32)
        // A lead byte with nothing after it gets length 1 and so ends up replaced.
        const int length =
            IsDBCSLeadByteEx(kGbkCodePage, static_cast<BYTE>(rest.front())) && rest.size() >= 2 ? 2
                                                                                                : 1;
        wchar_t wide[2];
        const int units =
            MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, rest.data(), length, wide, 2);
        char bytes[8];
        const int count = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, bytes,
                                                          sizeof bytes, nullptr, nullptr)
                                    : 0;
        // A single byte from 0x80 up is replaced even where the code page maps it to a character.
        if (count > 0 && length == 2) {
            out.append(bytes, static_cast<std::size_t>(count));
            rest.remove_prefix(2);
        } else {
            out += kReplacement;
            rest.remove_prefix(1);
        }
#else
        // Runs of two-byte characters convert at once; a byte that starts none is replaced.
        const std::size_t taken = FromGbkConverter().ConvertFront(rest, out);
        rest.remove_prefix(taken);
        // Without this step a refused first byte would stay in front and the loop would not end.
        if (taken == 0) {
            out += kReplacement;
            rest.remove_prefix(1);
        }
#endif
    }
    return out;
}

std::vector<std::uint8_t> FitText(std::string_view utf8, std::size_t width) {
    std::vector<std::uint8_t> field = ToGbk(utf8);
    // One resize both pads and cuts: D6 D0 with width 4 becomes D6 D0 20 20, with width 1 just D6.
    field.resize(width, ' ');
    return field;
}

}  // namespace t55::protocol
