// The main window's adapter choice and its endpoint: the list of the computer's adapters, the
// endpoint's opening when the window is first shown, and its binding to the adapter the operator
// picks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/AdapterList.h"

class QComboBox;

namespace t55::session {
class ReceiveSession;
}

namespace t55::ui {

class AdapterBinding {
public:
    using AdapterList = std::function<std::vector<net::AdapterInfo>()>;

    // `list` shows the adapters; `session` holds the endpoint. Both must outlive this.
    AdapterBinding(QComboBox& list, AdapterList adapters, session::ReceiveSession& session);

    // Fills the list with the adapters' addresses and shows the last one. False when they cannot
    // be listed (or there is none): the reason is logged, the list left as it was.
    bool listAdapters();
    // Opens the endpoint on the console's port, on every interface. False when another program
    // holds the port; any other failure throws std::runtime_error with the system's reason.
    bool openAtStart();
    // Binds the endpoint to the adapter the list shows; only the operator's pick does, never the
    // program's own selection.
    void bindToChosen();

private:
    QComboBox& list_;
    AdapterList adapters_;
    session::ReceiveSession& session_;
};

}  // namespace t55::ui
