/*
 * Writes event lines, led by a timestamp and converted to UTF-8, to the stream that was set, or to
 * std::cerr while none is.
 */
#include "app/keeping/event_lines.h"

#include <ctime>
#include <iostream>

#include "platform/charset.h"
#include "platform/clock.h"

namespace {

std::ostream* g_stream = nullptr;

}  // namespace

std::string EventTimestamp() {
    std::time_t seconds = static_cast<std::time_t>(platform::WallClockNow().seconds);
    std::tm local{};
    // localtime_r uses the local time zone; the 32-byte buffer holds the 19 characters of the
    // format.
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void WriteEventLine(const std::string& text) {
    std::ostream& out = g_stream ? *g_stream : std::cerr;
    out << EventTimestamp() << ' ' << platform::Cp932ToUtf8(text) << '\n' << std::flush;
}

void SetEventLineStream(std::ostream* stream) {
    g_stream = stream;
}
