// See terminal_replies.hpp.
#include "terminal_replies.hpp"

#include <optional>

namespace testing_support {
namespace {

// A sequence longer than any request is no request.
constexpr std::size_t longest_parameters = 16;

// The parameters are compared as whole text, so a missing parameter and an explicit 0 mean the
// same request, while any other form, such as "?6" before 'n', gives nullopt and goes unanswered.
std::optional<Request> request_of(std::string_view parameters, char final) {
    if (final == 'c' && (parameters.empty() || parameters == "0")) return Request::primary;
    if (final == 'c' && (parameters == ">" || parameters == ">0")) return Request::secondary;
    if (final == 'q' && (parameters == ">" || parameters == ">0")) return Request::version;
    if (final == 'n' && parameters == "5") return Request::status;
    if (final == 'n' && parameters == "6") return Request::cursor;
    return std::nullopt;
}

}  // namespace

std::string reply_to(Request request, const TerminalReplies& replies, int cursor_row,
                     int cursor_column) {
    switch (request) {
        case Request::version:
            return replies.version;
        case Request::secondary:
            return replies.secondary;
        case Request::primary:
            return replies.primary;
        case Request::status:
            return replies.status ? "\x1b[0n" : "";
        case Request::cursor:
            if (!replies.cursor) return "";
            // With the cursor at row 3, column 10 this gives ESC [ 3 ; 10 R; both numbers already
            // count from 1.
            return "\x1b[" + std::to_string(cursor_row) + ";" + std::to_string(cursor_column) + "R";
    }
    return "";
}

// State, parameters and length outlast the call, but `end` counts within the current piece alone:
// ESC [ in one call and "6n" in the next give end 2 and add 4 to request_bytes_.
std::vector<FoundRequest> RequestScanner::scan(std::string_view bytes) {
    std::vector<FoundRequest> found;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        // An escape restarts the sequence from any state, so one left unfinished is dropped and
        // its bytes are not counted.
        if (b == '\x1b') {
            state_ = State::after_escape;
            length_ = 1;
            continue;
        }
        switch (state_) {
            case State::ground:
                break;
            case State::after_escape:
                state_ = b == '[' ? State::csi : State::ground;
                parameters_.clear();
                ++length_;
                break;
            case State::csi:
                ++length_;
                // A final byte ends the sequence whether or not it is a known request.
                if (b >= 0x40 && b <= 0x7e) {
                    state_ = State::ground;
                    if (const auto request = request_of(parameters_, b)) {
                        found.push_back({*request, i + 1});
                        request_bytes_ += length_;
                    }
                } else if (b < 0x20 || parameters_.size() == longest_parameters) {
                    // A control byte or a seventeenth parameter byte abandons the sequence; what
                    // follows is skipped as plain text until the next escape.
                    state_ = State::ground;
                } else {
                    parameters_ += b;
                }
                break;
        }
    }
    return found;
}

}  // namespace testing_support
