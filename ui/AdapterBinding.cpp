// The adapter choice and the endpoint's binding.
#include "ui/AdapterBinding.h"

#include <QComboBox>
#include <QLoggingCategory>
#include <exception>
#include <stdexcept>
#include <utility>

#include "session/ReceiveSession.h"
#include "ui/Facilities.h"
#include "ui/Logging.h"

namespace t55::ui {

AdapterBinding::AdapterBinding(QComboBox& list, AdapterList adapters,
                               session::ReceiveSession& session)
    : list_(list), adapters_(std::move(adapters)), session_(session) {}

bool AdapterBinding::listAdapters() {
    try {
        const std::vector<net::AdapterInfo> adapters = adapters_();
        if (adapters.empty()) {
            throw std::runtime_error("no network adapter");
        }
        list_.clear();
        for (const net::AdapterInfo& adapter : adapters) {
            list_.addItem(QString::fromStdString(adapter.IpAddress));
        }
        // Selecting from here does not rebind: only the operator's pick does (activated).
        list_.setCurrentIndex(list_.count() - 1);
        return true;
    } catch (...) {
        qCWarning(lcUi) << "the adapters could not be listed:"
                        << failureText(std::current_exception());
        return false;
    }
}

bool AdapterBinding::openAtStart() {
    std::string message;
    switch (session_.openAtStart(&message)) {
        case net::OpenResult::Opened: return true;
        case net::OpenResult::AddressInUse: return false;
        case net::OpenResult::Failed: throw std::runtime_error(message);
    }
    return false;
}

void AdapterBinding::bindToChosen() {
    session_.endpoint().BindToAdapter(list_.currentText().toStdString());
}

}  // namespace t55::ui
