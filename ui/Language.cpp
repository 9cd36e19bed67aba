// The window's language and the catalogue look-ups of texts composed below the window.
#include "ui/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace t55::ui {

namespace {

constexpr const char* kMessageContext = "Messages";
constexpr const char* kColumnContext = "ReaderColumns";
constexpr const char* kListContext = "ListEntries";

// What core/ and protocol/ hand the window, in Chinese: whole messages, and the labels that
// stand between the values of composed lines (report lines, area results, the password advice,
// look-up failures). The labels keep their brackets and commas, so a label is never found
// inside a value.
constexpr std::array kMessageTexts = {
    // Checks of the main window's fields.
    QT_TRANSLATE_NOOP("Messages", "机号不能为空"),
    QT_TRANSLATE_NOOP("Messages", "机号必须为数字"),
    QT_TRANSLATE_NOOP("Messages", "机号不能大于65535"),
    QT_TRANSLATE_NOOP("Messages", "输入不能为空"),
    QT_TRANSLATE_NOOP("Messages", "输入必须为数字"),
    QT_TRANSLATE_NOOP("Messages", "输入不能大于255"),
    QT_TRANSLATE_NOOP("Messages", "时间长输入框不能为空"),
    QT_TRANSLATE_NOOP("Messages", "时间长输入必须为数字"),
    QT_TRANSLATE_NOOP("Messages", "时间长输入不能大于65535，为65535是表示久永"),
    QT_TRANSLATE_NOOP("Messages", "密码长度不足6位"),
    QT_TRANSLATE_NOOP("Messages", "端口输入错误，必须为不大于65535的数字！"),
    QT_TRANSLATE_NOOP("Messages", "读卡器专用UDP协议端口["),
    QT_TRANSLATE_NOOP("Messages", "]已被其他程序占用，请尝试其他端口！"),
    // Checks of the card panel.
    QT_TRANSLATE_NOOP("Messages", "卡号长度不足"),
    QT_TRANSLATE_NOOP("Messages", "旧密码长度不足"),
    QT_TRANSLATE_NOOP("Messages", "新密码长度不足"),
    QT_TRANSLATE_NOOP("Messages", "请选择需要读出的块!"),
    QT_TRANSLATE_NOOP("Messages", "请选择需要写入的块!"),
    QT_TRANSLATE_NOOP("Messages", "数据长度不足，请补足数据!"),
    QT_TRANSLATE_NOOP("Messages", "密码长度不足8位"),
    QT_TRANSLATE_NOOP("Messages",
                      "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，"
                      "建议密码的左边第一个字节只能为双数，则"),
    QT_TRANSLATE_NOOP("Messages", "改为"),
    // Checks of the parameter dialogs.
    QT_TRANSLATE_NOOP("Messages", "端口号不能为空"),
    QT_TRANSLATE_NOOP("Messages", "端口号必须为数字"),
    QT_TRANSLATE_NOOP("Messages", "端口号不能大于65535"),
    QT_TRANSLATE_NOOP("Messages", "输入必须为十六进制字母或数字"),
    QT_TRANSLATE_NOOP("Messages", "网关IP地址输入不能为空"),
    QT_TRANSLATE_NOOP("Messages", "网关IP地址输入必须为数字"),
    QT_TRANSLATE_NOOP("Messages", "网关IP地址输入不能大于255"),
    QT_TRANSLATE_NOOP("Messages", "请指定一个介于1 和 223之间的数值"),
    QT_TRANSLATE_NOOP("Messages", "启始机号输入框不能为空！"),
    QT_TRANSLATE_NOOP("Messages", "结束机号输入框不能为空！"),
    QT_TRANSLATE_NOOP("Messages", "机号输入只能为数字，请重新输入！"),
    QT_TRANSLATE_NOOP("Messages", "机号不能大于65535，请重新输入！"),
    // Card results.
    QT_TRANSLATE_NOOP("Messages", "卡不在感应区或密码错！！！"),
    QT_TRANSLATE_NOOP("Messages", "此卡写卡时需要密码，请重新操作！"),
    QT_TRANSLATE_NOOP("Messages", "写入数据与读出数据不一致，密码块可能已被锁定！"),
    QT_TRANSLATE_NOOP("Messages", "此卡未启动密码功能！"),
    QT_TRANSLATE_NOOP("Messages", "写配值块成功！"),
    QT_TRANSLATE_NOOP("Messages", "此卡未启动密码功能，写卡时无需密码，请重新操作！"),
    QT_TRANSLATE_NOOP("Messages", "此卡未启动密码功能，读卡时无需密码，请重新操作！"),
    QT_TRANSLATE_NOOP("Messages", "此卡读卡时需要密码，请重新操作！"),
    QT_TRANSLATE_NOOP("Messages", "写卡成功！"),
    QT_TRANSLATE_NOOP("Messages", "修改密码成功！"),
    QT_TRANSLATE_NOOP("Messages", "设定成功！"),
    QT_TRANSLATE_NOOP("Messages", "读卡成功！"),
    QT_TRANSLATE_NOOP("Messages", "卡密码修改成功！"),
    QT_TRANSLATE_NOOP("Messages", "写数据成功！"),
    QT_TRANSLATE_NOOP("Messages", "旧密码不正确！"),
    QT_TRANSLATE_NOOP("Messages", "成功！"),
    QT_TRANSLATE_NOOP("Messages", "错误代码："),
    QT_TRANSLATE_NOOP("Messages", "更改卡第"),
    QT_TRANSLATE_NOOP("Messages", "区密码：卡号["),
    QT_TRANSLATE_NOOP("Messages", "写数据到卡第"),
    QT_TRANSLATE_NOOP("Messages", "区：卡号["),
    QT_TRANSLATE_NOOP("Messages", "],提示："),
    // Report lines.
    QT_TRANSLATE_NOOP("Messages", "接收："),
    QT_TRANSLATE_NOOP("Messages", "读卡器IP地址["),
    QT_TRANSLATE_NOOP("Messages", "],机号["),
    QT_TRANSLATE_NOOP("Messages", "],数据包序号["),
    QT_TRANSLATE_NOOP("Messages", "],物理卡号["),
    QT_TRANSLATE_NOOP("Messages", "],按键信息["),
    QT_TRANSLATE_NOOP("Messages", "响应电脑查询指令信息包："),
    QT_TRANSLATE_NOOP("Messages", "],信息为空NULL"),
    QT_TRANSLATE_NOOP("Messages", "卡离开信息包："),
    QT_TRANSLATE_NOOP("Messages", "],卡无线转输分频比["),
    QT_TRANSLATE_NOOP("Messages", "],卡号["),
    QT_TRANSLATE_NOOP("Messages", "],卡数据["),
    QT_TRANSLATE_NOOP("Messages", "],总接收扇区数["),
    QT_TRANSLATE_NOOP("Messages", "],有效块标志["),
    QT_TRANSLATE_NOOP("Messages", "],共接收到卡号["),
    QT_TRANSLATE_NOOP("Messages", "]的"),
    QT_TRANSLATE_NOOP("Messages", "个区返回,其中["),
    QT_TRANSLATE_NOOP("Messages", "]区返回代码为["),
    QT_TRANSLATE_NOOP("Messages", ",卡内数据如下"),
    // Look-ups of the parameter dialogs.
    QT_TRANSLATE_NOOP("Messages", "该主机不在线！"),
    QT_TRANSLATE_NOOP("Messages", "没有找到本地电脑网卡的MAC地址！"),
    QT_TRANSLATE_NOOP("Messages", "无法取得本地电脑的IP地址："),
    QT_TRANSLATE_NOOP("Messages", "，也没有网卡带有IPv4地址。"),
    QT_TRANSLATE_NOOP("Messages", "主机名“"),
    QT_TRANSLATE_NOOP("Messages", "”没有解析到回环以外的IPv4地址"),
    QT_TRANSLATE_NOOP("Messages", "”无法解析（"),
    QT_TRANSLATE_NOOP("Messages", "读不到本地电脑的主机名（"),
    QT_TRANSLATE_NOOP("Messages", "）"),
    QT_TRANSLATE_NOOP("Messages", "电脑查找到的第"),
    QT_TRANSLATE_NOOP("Messages", "个网关IP："),
};

constexpr std::array kColumnHeadings = {
    QT_TRANSLATE_NOOP("ReaderColumns", "机号"),
    QT_TRANSLATE_NOOP("ReaderColumns", "读卡器IP"),
    QT_TRANSLATE_NOOP("ReaderColumns", "读卡器子网掩码"),
    QT_TRANSLATE_NOOP("ReaderColumns", "端口号"),
    QT_TRANSLATE_NOOP("ReaderColumns", "参数"),
    QT_TRANSLATE_NOOP("ReaderColumns", "网关IP"),
    QT_TRANSLATE_NOOP("ReaderColumns", "网关MAC"),
    QT_TRANSLATE_NOOP("ReaderColumns", "目标主机IP"),
    QT_TRANSLATE_NOOP("ReaderColumns", "目标主机MAC"),
    QT_TRANSLATE_NOOP("ReaderColumns", "自动搜标志"),
    QT_TRANSLATE_NOOP("ReaderColumns", "出厂序号:每台不一样"),
    QT_TRANSLATE_NOOP("ReaderColumns", "时间"),
};

// The buzzer, display-sound and relay lists: only an entry's position is sent.
constexpr std::array kListEntries = {
    QT_TRANSLATE_NOOP("ListEntries", "短滴一声"),   QT_TRANSLATE_NOOP("ListEntries", "短滴两声"),
    QT_TRANSLATE_NOOP("ListEntries", "短滴三声"),   QT_TRANSLATE_NOOP("ListEntries", "长鸣一声"),
    QT_TRANSLATE_NOOP("ListEntries", "长鸣两声"),   QT_TRANSLATE_NOOP("ListEntries", "长鸣三声"),
    QT_TRANSLATE_NOOP("ListEntries", "一长一短"),   QT_TRANSLATE_NOOP("ListEntries", "一长两短"),
    QT_TRANSLATE_NOOP("ListEntries", "一长三短"),   QT_TRANSLATE_NOOP("ListEntries", "两长一短"),
    QT_TRANSLATE_NOOP("ListEntries", "两长两短"),   QT_TRANSLATE_NOOP("ListEntries", "两长三短"),
    QT_TRANSLATE_NOOP("ListEntries", "全部继电器"), QT_TRANSLATE_NOOP("ListEntries", "1号继电器"),
    QT_TRANSLATE_NOOP("ListEntries", "2号继电器"),  QT_TRANSLATE_NOOP("ListEntries", "3号继电器"),
    QT_TRANSLATE_NOOP("ListEntries", "4号继电器"),  QT_TRANSLATE_NOOP("ListEntries", "5号继电器"),
    QT_TRANSLATE_NOOP("ListEntries", "6号继电器"),  QT_TRANSLATE_NOOP("ListEntries", "7号继电器"),
    QT_TRANSLATE_NOOP("ListEntries", "8号继电器"),
};

// `caption` looked up in one of the tables of fixed texts; unknown texts stay as they are.
template <std::size_t N>
QString Looked(const char* context, const std::array<const char*, N>& table,
               std::string_view caption) {
    for (const char* source : table) {
        if (caption == source) {
            return QCoreApplication::translate(context, source);
        }
    }
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

struct Entry {
    const char* source;
    QString text;
};

// The message table, longest first: a whole message is replaced before any label inside it.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> sorted;
        for (const char* source : kMessageTexts) {
            sorted.push_back({source, QString::fromUtf8(source)});
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
            return a.text.size() > b.text.size();
        });
        return sorted;
    }();
    return entries;
}

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

std::vector<std::string> catalogueLanguages() {
    std::vector<std::string> codes;
    const QStringList files =
        QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("t55console_*.qm")}, QDir::Files);
    for (const QString& file : files) {
        codes.push_back(file.mid(11, file.size() - 14).toStdString());
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::optional<std::string> chooseLanguage(std::string_view option, const QLocale& system) {
    const std::vector<std::string> codes = catalogueLanguages();
    const auto known = [&](std::string_view code) {
        return code == kChinese || std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    if (!option.empty()) {
        return known(option) ? std::optional<std::string>(option) : std::nullopt;
    }
    const std::string code = QLocale::languageToCode(system.language()).toStdString();
    return known(code) ? code : std::string(kChinese);
}

bool useLanguage(std::string_view code) {
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (code == kChinese) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString file =
        QStringLiteral(":/i18n/t55console_%1.qm")
            .arg(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    installed = std::move(translator);
    return true;
}

QString shownText(const QString& text) {
    // The Chinese window shows what it was given, at no cost on the receive path.
    if (!Installed()) {
        return text;
    }
    // Messages the window keeps as constants are marked under the same context.
    const QByteArray whole = text.toUtf8();
    const QString message = QCoreApplication::translate(kMessageContext, whole.constData());
    if (message != text) {
        return message;
    }
    QString shown = text;
    for (const Entry& entry : Entries()) {
        if (!shown.contains(entry.text)) {
            continue;
        }
        const QString translated = QCoreApplication::translate(kMessageContext, entry.source);
        if (translated != entry.text) {
            shown.replace(entry.text, translated);
        }
    }
    return shown;
}

QString shownText(const std::string& utf8) {
    return shownText(QString::fromStdString(utf8));
}

QString columnHeading(std::string_view caption) {
    return Looked(kColumnContext, kColumnHeadings, caption);
}

QString listEntry(std::string_view entry) {
    return Looked(kListContext, kListEntries, entry);
}

}  // namespace t55::ui
