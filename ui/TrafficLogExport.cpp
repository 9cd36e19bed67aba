// The traffic log written out.
#include "ui/TrafficLogExport.h"

#include <QCoreApplication>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "core/HexText.h"
#include "protocol/Dissect.h"
#include "protocol/EffectJson.h"
#include "ui/CsvCell.h"
#include "ui/TrafficLogModel.h"

namespace t55::ui {

namespace {

using session::TrafficDirection;
using session::TrafficEntry;
using session::TrafficFate;

QByteArray CsvLine(const QStringList& fields) {
    std::string line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        line += i == 0 ? "" : ",";
        line += csvCell(fields[i].toStdString());
    }
    line += "\r\n";
    return QByteArray(line.data(), static_cast<qsizetype>(line.size()));
}

std::string FateName(TrafficFate fate) {
    switch (fate) {
        case TrafficFate::Handled: return "handled";
        case TrafficFate::Abandoned: return "abandoned";
        case TrafficFate::DroppedOwnEcho: return "dropped-own-echo";
        case TrafficFate::DroppedOversize: return "dropped-oversize";
        case TrafficFate::Sent: return "sent";
        case TrafficFate::ReplyRefusedAddress: return "reply-refused-address";
        case TrafficFate::ReplyDroppedFullQueue: return "reply-dropped-full-queue";
        case TrafficFate::ReplyDroppedUnresolved: return "reply-dropped-unresolved";
        case TrafficFate::SendFailed: return "send-failed";
        case TrafficFate::ReplyWithheld: return "reply-withheld";
    }
    return {};
}

std::string Std(const QString& text) {
    return text.toStdString();
}

QString Tr(const char* text) {
    return QCoreApplication::translate("TrafficLog", text);
}

// The address and the port apart, as a spreadsheet sorts them.
QString PeerAddressText(const TrafficEntry& entry) {
    return QString::fromStdString(
        entry.direction == TrafficDirection::Received ? entry.peer.address.Text() : entry.sentTo);
}

// The machine number, the packet sequence number and the card of a datagram, as t55ctl decode
// names them, each empty where the datagram has none.
struct DatagramFacts {
    QString machine;
    QString sequence;
    QString card;
};

DatagramFacts FactsOf(const TrafficEntry& entry) {
    DatagramFacts facts;
    const protocol::Dissection dissection = protocol::Dissect(
        entry.bytes, entry.direction == TrafficDirection::Received ? protocol::Direction::FromReader
                                                                   : protocol::Direction::ToReader);
    for (const auto& [key, value] : dissection.fields) {
        QString* into = key == "machine"    ? &facts.machine
                        : key == "sequence" ? &facts.sequence
                        : key == "card"     ? &facts.card
                                            : nullptr;
        if (into != nullptr) {
            *into =
                QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
        }
    }
    return facts;
}

}  // namespace

QByteArray TrafficCsvHead() {
    // The byte-order mark tells a spreadsheet the file is UTF-8; without it the Chinese comes
    // out in the system's code page.
    QByteArray out("\xEF\xBB\xBF");
    out += CsvLine(
        {TrafficColumnCaption(TrafficLogModel::Time),
         TrafficColumnCaption(TrafficLogModel::Direction),
         Tr(QT_TRANSLATE_NOOP("TrafficLog", "地址")), Tr(QT_TRANSLATE_NOOP("TrafficLog", "端口")),
         TrafficColumnCaption(TrafficLogModel::Kind), Tr(QT_TRANSLATE_NOOP("TrafficLog", "机号")),
         Tr(QT_TRANSLATE_NOOP("TrafficLog", "包序号")), Tr(QT_TRANSLATE_NOOP("TrafficLog", "卡号")),
         TrafficColumnCaption(TrafficLogModel::Content),
         TrafficColumnCaption(TrafficLogModel::Mark), TrafficColumnCaption(TrafficLogModel::Hex)});
    return out;
}

QByteArray TrafficCsvLine(const TrafficEntry& entry, const QString* content) {
    const DatagramFacts facts = FactsOf(entry);
    return CsvLine({TrafficTimeText(entry), TrafficDirectionText(entry), PeerAddressText(entry),
                    QString::number(entry.peer.port), TrafficKindText(entry), facts.machine,
                    facts.sequence, facts.card,
                    content != nullptr ? *content : TrafficContentText(entry),
                    TrafficMarkText(entry), TrafficHexText(entry)});
}

QByteArray TrafficCsv(const std::vector<const TrafficEntry*>& entries) {
    QByteArray out = TrafficCsvHead();
    for (const TrafficEntry* entry : entries) {
        out += TrafficCsvLine(*entry);
    }
    return out;
}

std::string TrafficJsonLine(const TrafficEntry& entry, const QString* content) {
    using nlohmann::json;
    const bool received = entry.direction == TrafficDirection::Received;
    protocol::Dispatched dispatched;
    if (!entry.bytes.empty()) {
        dispatched.code = entry.bytes[0];
    }
    if (received) {
        dispatched.effects = entry.effects;
    } else {
        dispatched.effects.push_back(
            protocol::SendEffect{entry.sentTo, entry.peer.port, entry.bytes});
    }
    json line = protocol::DispatchedToJson(dispatched);
    line["time"] = Std(TrafficTimeText(entry));
    line["direction"] = received ? "received" : "sent";
    line["reply"] = entry.reply;
    line["peer"] = received ? entry.peer.address.Text() : entry.sentTo;
    line["port"] = entry.peer.port;
    line["kind"] = Std(TrafficKindName(entry));
    line["text"] = Std(content != nullptr ? *content : TrafficContentText(entry));
    if (content != nullptr) {
        line["withheld"] = true;
    }
    line["fate"] = FateName(entry.fate);
    line["marked"] = session::IsMarked(entry.fate);
    if (!entry.failure.empty()) {
        line["failure"] = entry.failure;
    }
    line["size"] = entry.size;
    line["hex"] = core::BytesToHex(entry.bytes);
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A line feed follows each entry, the last included. Line breaks inside texts are escaped by the
// dump and cannot split a line.
QByteArray TrafficJsonLines(const std::vector<const TrafficEntry*>& entries) {
    QByteArray out;
    for (const TrafficEntry* entry : entries) {
        const std::string line = TrafficJsonLine(*entry);
        out.append(line.data(), static_cast<qsizetype>(line.size()));
        out.append('\n');
    }
    return out;
}

}  // namespace t55::ui
