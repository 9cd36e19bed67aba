// What the card panel says about a configuration block.
#include "ui/ConfigBlockTexts.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

namespace t55::ui {

namespace {

// This file's texts; the catalogue files them under this name.
struct ConfigTexts {
    Q_DECLARE_TR_FUNCTIONS(ConfigTexts)
};

// A digit holds four bits, so eight digits are exactly the 32 bits of a block.
constexpr int kBlockDigits = 8;

// Takes ASCII only; QChar's own digit test would also accept the digits of other scripts.
bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

std::optional<std::uint32_t> typedConfigBlock(const QString& text) {
    // toUInt() alone is too lenient: in base 16 it accepts a 0x prefix, so 0x123456, which has
    // eight characters, would pass. This check refuses it at the x.
    if (text.size() != kBlockDigits || !std::all_of(text.begin(), text.end(), IsHexDigit)) {
        return std::nullopt;
    }
    // Eight digits make at most FFFFFFFF, which fits, so the conversion cannot fail and its ok
    // flag is not requested.
    return text.toUInt(nullptr, 16);
}

QString modulationText(core::T55x7Modulation modulation) {
    using M = core::T55x7Modulation;
    // There is no default case, so a compiler can warn about an enumerator without a name. A value
    // outside the enumeration gets an empty text.
    switch (modulation) {
        case M::Direct: return ConfigTexts::tr("直接调制");
        case M::Psk1: return QStringLiteral("PSK1");
        case M::Psk2: return QStringLiteral("PSK2");
        case M::Psk3: return QStringLiteral("PSK3");
        case M::Fsk1: return QStringLiteral("FSK1");
        case M::Fsk2: return QStringLiteral("FSK2");
        case M::Fsk1a: return QStringLiteral("FSK1a");
        case M::Fsk2a: return QStringLiteral("FSK2a");
        case M::Manchester: return ConfigTexts::tr("曼彻斯特");
        case M::Biphase: return ConfigTexts::tr("双相");
        case M::Biphase57: return ConfigTexts::tr("双相57");
        case M::Reserved: return ConfigTexts::tr("保留调制");
    }
    return {};
}

// Rate, modulation, highest block and password state are always in the line; the other fields
// appear only when set. RF/32, PSK1 with carrier 2, highest block 1 and nothing else set give
// "RF/32 · PSK1（载波RF/2） · 块0–1 · 无密码".
QString configMeaning(const core::T55x7Config& config) {
    using M = core::T55x7Modulation;
    QStringList parts;
    if (config.extended) {
        parts << ConfigTexts::tr("扩展模式");
    }
    if (config.masterKey != 0) {
        parts << ConfigTexts::tr("主密钥%1").arg(config.masterKey);
    }
    parts << QStringLiteral("RF/%1").arg(config.dataRate);
    QString modulation = modulationText(config.modulation);
    // The carrier is named for the PSK modulations only; for the others pskClock is left out,
    // whatever it holds.
    if (config.modulation == M::Psk1 || config.modulation == M::Psk2 ||
        config.modulation == M::Psk3) {
        modulation += config.pskClock == 0 ? ConfigTexts::tr("（载波未定义）")
                                           : ConfigTexts::tr("（载波RF/%1）").arg(config.pskClock);
    }
    parts << modulation;
    parts << (config.maxBlock == 0 ? ConfigTexts::tr("最大块0")
                                   : ConfigTexts::tr("块0–%1").arg(config.maxBlock));
    parts << (config.password ? ConfigTexts::tr("带密码") : ConfigTexts::tr("无密码"));
    if (config.sequenceTerminator) {
        parts << ConfigTexts::tr("终止符");
    }
    if (config.answerOnRequest) {
        parts << ConfigTexts::tr("应答请求");
    }
    if (config.oneTimeProgrammable) {
        parts << ConfigTexts::tr("一次写入");
    }
    if (config.porDelay) {
        parts << ConfigTexts::tr("上电延时");
    }
    if (config.fastWrite) {
        parts << ConfigTexts::tr("快速写");
    }
    if (config.inverseData) {
        parts << ConfigTexts::tr("数据反相");
    }
    return parts.join(QStringLiteral(" · "));
}

QString typedConfigMeaning(const QString& text) {
    // The digits are checked before the length, so 14G is reported as not hexadecimal and 148040
    // as incomplete. all_of() is true for an empty text, so an empty field counts as incomplete
    // too.
    if (!std::all_of(text.begin(), text.end(), IsHexDigit)) {
        return ConfigTexts::tr("配置值不是十六进制数");
    }
    const std::optional<std::uint32_t> block = typedConfigBlock(text);
    if (!block) {
        return ConfigTexts::tr("配置值不足8位");
    }
    return configMeaning(core::DecodeT55x7Config(*block));
}

// Gathers a paragraph for each risk, in the order RisksOf() gives them, and ends with a single
// question, so the operator answers once for all of them.
std::optional<ConfigWriteWarning> configWriteWarning(std::uint32_t block, bool initialPassword) {
    using core::T55x7Risk;
    const std::vector<T55x7Risk> risks = core::RisksOf(block);
    if (risks.empty()) {
        return std::nullopt;
    }
    // The ordinary caption. Only switching the password on without an initial password replaces
    // it, and the stronger one then stays, whatever other risks follow.
    ConfigWriteWarning warning{ConfigTexts::tr("写配置块"), {}};
    QStringList paragraphs;
    for (const T55x7Risk risk : risks) {
        switch (risk) {
            case T55x7Risk::PasswordOn:
                if (initialPassword) {
                    paragraphs << ConfigTexts::tr(
                        "新配置块启用卡的密码功能：此后对这张卡的每次读、写和配置都需要密码。"
                        "已勾选“初始密码”，这次写入会同时把卡密码设为初始密码栏中的值。");
                } else {
                    // Block 7 then becomes the password, whatever it holds: nobody may know it.
                    warning.caption = ConfigTexts::tr("警告：卡可能从此无法使用");
                    paragraphs << ConfigTexts::tr(
                        "新配置块启用卡的密码功能，但没有勾选“初始密码”：这次写入不设定卡密码，"
                        "第0页7块中原有的内容就成了密码，可能没有人知道它。此后对这张卡的每次"
                        "读、写和配置都需要这个密码，不知道它，这张卡就再也不能读写。");
                }
                break;
            case T55x7Risk::MaxBlockZero:
                paragraphs << ConfigTexts::tr(
                    "新配置块的最大块为0：卡不再发出任何数据块，读卡器可能再也读不到这张卡，"
                    "卡也可能拒绝此后的每次写入。");
                break;
            case T55x7Risk::ReservedModulation:
                paragraphs << ConfigTexts::tr(
                    "新配置块的调制方式是卡未定义的保留值：读卡器可能再也读不到这张卡，"
                    "卡也可能拒绝此后的每次写入。");
                break;
            case T55x7Risk::UnknownMasterKey:
                // A risk tells only its kind, so the key to print is decoded from the block again.
                paragraphs << ConfigTexts::tr(
                                  "新配置块的主密钥为%1，不是0、6或9：卡可能拒绝此后的每次写入。")
                                  .arg(core::DecodeT55x7Config(block).masterKey);
                break;
        }
    }
    paragraphs << ConfigTexts::tr("仍要写入配置块吗？");
    warning.text = paragraphs.join(QLatin1Char('\n'));
    return warning;
}

}  // namespace t55::ui
