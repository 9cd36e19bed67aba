// The traffic log written out.
#include "ui/TrafficLogExport.h"

#include <QStringList>
#include <nlohmann/json.hpp>

#include "core/HexText.h"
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

}  // namespace

QByteArray TrafficCsv(const std::vector<const TrafficEntry*>& entries) {
    // The byte-order mark tells a spreadsheet the file is UTF-8; without it the Chinese comes
    // out in the system's code page.
    QByteArray out("\xEF\xBB\xBF");
    QStringList heads;
    for (int column = 0; column < TrafficLogModel::ColumnCount; ++column) {
        heads << TrafficColumnCaption(column);
    }
    out += CsvLine(heads);
    for (const TrafficEntry* entry : entries) {
        out +=
            CsvLine({TrafficTimeText(*entry), TrafficDirectionText(*entry), TrafficPeerText(*entry),
                     TrafficKindText(*entry), TrafficContentText(*entry), TrafficMarkText(*entry),
                     TrafficHexText(*entry)});
    }
    return out;
}

std::string TrafficJsonLine(const TrafficEntry& entry) {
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
    line["text"] = Std(TrafficContentText(entry));
    line["fate"] = FateName(entry.fate);
    line["marked"] = session::IsMarked(entry.fate);
    if (!entry.failure.empty()) {
        line["failure"] = entry.failure;
    }
    line["size"] = entry.size;
    line["hex"] = core::BytesToHex(entry.bytes);
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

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
