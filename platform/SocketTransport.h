#pragma once
// Plain TCP beneath the TCP client: the byte stream of a non-blocking
// socket, in the shape of the TLS session, so that one wait loop serves both.
#include "platform/Transport.h"

#include <string>
#include <utility>

namespace zyn {

// Raises the error of a failed socket call: EConnectionClosed "Connection
// reset by the server (host:port)" or "Connection closed by the server
// (host:port)" for a peer that has gone, ESocketError "<reason> (host:port)"
// for any other failure.
[[noreturn]] void RaiseSocketError(int Err, const std::string& Where);

// The stream of the connected socket Fd (not owned: the TCP client closes
// it). Where ("host:port") names the place in every error.
class TSocketTransport final : public TTransport {
public:
    TSocketTransport(int Fd, std::string Where) : FFd(Fd), FWhere(std::move(Where)) {}

    TStep Read(char* Buffer, std::size_t Size, std::size_t& Got) override;
    TStep Write(const char* Data, std::size_t Size, bool MoreFollows, std::size_t& Sent) override;
    bool Stale() override;
    // A plain stream has no end mark of its own to send.
    void Close() override {}
    bool CutShort() const override { return false; }
    bool ReadableAfterFailure() const override { return true; }

private:
    int FFd;
    std::string FWhere;
};

} // namespace zyn
