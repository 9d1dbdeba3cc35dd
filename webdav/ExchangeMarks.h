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

    // Where the next hop's figures start: its start and the byte counts then.
    TClock::time_point HopBegan;
    std::chrono::system_clock::time_point HopStart;
    std::int64_t SentBefore = 0;
    std::int64_t ReceivedBefore = 0;
    int Hops = 0; // records made of the exchange that runs

    void BeginHop(const TTcpClient& Client) {
        HopBegan = TClock::now();
        HopStart = std::chrono::system_clock::now();
        SentBefore = Client.BytesSent;
        ReceivedBefore = Client.BytesReceived;
    }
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
