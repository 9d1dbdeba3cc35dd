#pragma once
// The moments and facts of an exchange that only the exchange itself sees,
// noted for the exchange log while one is attached.
#include "platform/TcpClient.h"

#include <chrono>

namespace zyn {

struct TExchangeMarks {
    using TClock = std::chrono::steady_clock;
    TClock::time_point Sent;      // the whole request had left
    TClock::time_point FirstByte; // the first status line arrived
    // The last connection opened: how long it took and what it is.
    double ConnectMs = -1;
    bool Connected = false; // opened since the last record was made
    TClock::time_point ConnectedAt;
    int LocalPort = 0;
    TTcpClient::TTlsFacts Tls;

    void NoteConnected(const TTcpClient& Client, TClock::time_point Began) {
        ConnectedAt = TClock::now();
        ConnectMs = std::chrono::duration<double, std::milli>(ConnectedAt - Began).count();
        Connected = true;
        LocalPort = Client.LocalPort();
        Tls = Client.TlsFacts();
    }
    void NoteFirstByte() {
        if (FirstByte == TClock::time_point{})
            FirstByte = TClock::now();
    }
};

} // namespace zyn
