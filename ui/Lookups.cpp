// The parameter dialogs' look-up buttons.
#include "ui/Lookups.h"

#include <QLineEdit>
#include <stdexcept>

#include "ui/Facilities.h"

namespace t55::ui {

void fillLocalIp(const LookupServices& lookups, const std::array<QLineEdit*, 4>& boxes) {
    const auto found = lookups.localIp();
    if (const auto* error = std::get_if<net::LookupError>(&found)) {
        throw std::runtime_error(error->Message);
    }
    const std::array<std::string, 4> parts = net::FillIpOctets(std::get<std::string>(found));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setText(QString::fromStdString(parts[i]));
    }
}

void fillMac(const net::MacAddress& mac, const std::array<QLineEdit*, 6>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setText(QStringLiteral("%1").arg(mac[i], 2, 16, QLatin1Char('0')).toUpper());
    }
}

void fillLocalMac(const LookupServices& lookups, Prompter& prompter, QWidget* parent,
                  const std::array<QLineEdit*, 6>& boxes) {
    if (const auto mac = lookups.localMac()) {
        fillMac(*mac, boxes);
        return;
    }
    prompter.showMessage(parent,
                         QString::fromUtf8(net::kNoLocalMacMessage.data(),
                                           static_cast<qsizetype>(net::kNoLocalMacMessage.size())));
}

}  // namespace t55::ui
