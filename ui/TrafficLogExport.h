// The traffic log written out: CSV for a spreadsheet (UTF-8 with a byte-order mark, so the
// Chinese opens intact) and JSON lines with the fields of t55ctl decode.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "session/TrafficLog.h"

namespace t55::ui {

// The columns of the log's table, the address and the port apart, and the machine number, the
// packet sequence number and the card where the datagram has them; a header line first, fields
// quoted where they must be, lines ended by CR LF.
QByteArray TrafficCsv(const std::vector<const session::TrafficEntry*>& entries);
// The same a line at a time, for a file written in pieces: the byte-order mark and the header
// line, then one line an entry. `content`, when given, stands for the entry's content column (a
// datagram whose bytes the journal withheld).
QByteArray TrafficCsvHead();
QByteArray TrafficCsvLine(const session::TrafficEntry& entry, const QString* content = nullptr);

// One line an entry: "code" and "effects" as t55ctl decode prints them (a sent datagram is its
// one "send" effect), with the log's own fields beside them.
// `content` as for TrafficCsvLine; such a line says "withheld".
std::string TrafficJsonLine(const session::TrafficEntry& entry, const QString* content = nullptr);
QByteArray TrafficJsonLines(const std::vector<const session::TrafficEntry*>& entries);

}  // namespace t55::ui
