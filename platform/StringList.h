#pragma once
// An ordered list of byte strings: the request and response lines of an exchange.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

class TStringList {
public:
    void Add(std::string Line) { FLines.push_back(std::move(Line)); }
    void Clear() { FLines.clear(); }
    int Count() const { return static_cast<int>(FLines.size()); }
    const std::string& operator[](int Index) const {
        return FLines.at(static_cast<std::size_t>(Index));
    }
    const std::vector<std::string>& Lines() const { return FLines; }
    // Replaces, inserts before, or removes the line at Index.
    void Set(int Index, std::string Line) {
        FLines.at(static_cast<std::size_t>(Index)) = std::move(Line);
    }
    void Insert(int Index, std::string Line) {
        FLines.insert(FLines.begin() + Index, std::move(Line));
    }
    void Delete(int Index) { FLines.erase(FLines.begin() + Index); }
    auto begin() const { return FLines.begin(); }
    auto end() const { return FLines.end(); }

    // The lines joined, each followed by Separator.
    std::string Text(std::string_view Separator = "\r\n") const {
        std::string out;
        for (const auto& l : FLines) {
            out += l;
            out += Separator;
        }
        return out;
    }

private:
    std::vector<std::string> FLines;
};

} // namespace zyn
