#pragma once
// How the printer side plays one drain request of the filter (one exchange):
// the reply on the side channel, an optional delay, and the answer on the
// back channel. Written as words in any order:
//   drain=ok | drain=none (no reply: the filter times out) | drain=N (reply status N)
//   answer=auto | answer=silent | answer=N (the first N bytes of the auto answer)
//   delay=MS         wait before answering
// Without an answer word a drain that gets no reply gets no answer either.

#include <cups/sidechannel.h>

#include <cstddef>
#include <optional>
#include <string>

namespace kelvo::printer {

struct Exchange {
    enum class Drain { Ok, Status, None } drain = Drain::Ok;
    int status = CUPS_SC_STATUS_OK; // the side-channel status of drain=N
    enum class Answer { Default, Auto, Silent, Bytes } answer = Answer::Default;
    size_t bytes = 0;
    int delayMs = 0;
};

// Empty for a line with an unknown word.
std::optional<Exchange> parseExchange(const std::string& line);

} // namespace kelvo::printer
