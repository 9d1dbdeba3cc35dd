#pragma once
// Sets the process's time zone (TZ) for the life of a test and restores the
// one before it afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zyn::test {

class TScopedTimeZone {
public:
    explicit TScopedTimeZone(const std::string& Zone) {
        if (const char* old = std::getenv("TZ"))
            FOld = old;
        setenv("TZ", Zone.c_str(), 1);
        tzset();
    }
    ~TScopedTimeZone() {
        if (FOld)
            setenv("TZ", FOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TScopedTimeZone(const TScopedTimeZone&) = delete;
    TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

private:
    std::optional<std::string> FOld;
};

// One hour, one minute and one second as fractions of a day.
inline constexpr double Hour = 1.0 / 24;
inline constexpr double Minute = Hour / 60;
inline constexpr double Second = Minute / 60;

} // namespace zyn::test
