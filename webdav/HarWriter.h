#pragma once
// Exchanges saved in the HTTP Archive format (HAR 1.2), which browsers'
// developer tools export and import, so a session can be shown to whoever
// runs the server.
#include "platform/Export.h"

#include <ostream>
#include <vector>

namespace zyn {

class TExchangeLog;
struct TExchangeRecord;

// Writes every record of Log (or the records given) as one HAR 1.2
// document: valid JSON in UTF-8, one entry per exchange with its headers
// (credentials always masked), bodies as text when they are UTF-8 and as
// base64 otherwise, and the timings of each step. A body the log kept only
// in part is written as far as it was kept, with a comment saying so.
ZYN_API void WriteHar(const TExchangeLog& Log, std::ostream& Out);
ZYN_API void WriteHar(const std::vector<TExchangeRecord>& Records, std::ostream& Out);

} // namespace zyn
