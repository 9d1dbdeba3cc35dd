#pragma once
// Placeholder, replaced by the blocking TCP client.
#include <cstdint>
#include <string>

namespace zyn {
class TTcpClient {
public:
    std::string Host;
    std::int32_t Port = 0;
};
} // namespace zyn
