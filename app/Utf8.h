#pragma once
// The window shows the class family's byte strings as text: UTF-8 decoded,
// a malformed sequence as U+FFFD.
#include <QString>

#include <string_view>

namespace zyn {

// From the class family's bytes to the window's text: Bytes read as UTF-8
// (the way back is Bytes() in UnDAVmain.cpp).
inline QString Utf8(std::string_view Bytes) {
    return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

} // namespace zyn
