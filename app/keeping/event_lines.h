// Event lines of the runs that keep ports open (/keep, the watch): one line
// per event on standard error, in UTF-8, led by the local date and time, so
// that a service journal tells what happened and when.
#pragma once

#include <iosfwd>
#include <string>

// Writes "YYYY-MM-DD hh:mm:ss text" (text in CP932) and a line end.
void WriteEventLine(const std::string& text);

// "YYYY-MM-DD hh:mm:ss", the local date and time that leads each event line.
std::string EventTimestamp();

// Where the lines go: the console run's error stream; nullptr goes back to
// std::cerr.
void SetEventLineStream(std::ostream* stream);
