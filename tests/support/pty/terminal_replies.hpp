// What a terminal answers to the requests a program sends it (its version, its device
// attributes, its status, the cursor's place), and the scanner that finds those
// requests in a program's output as the terminal reads it, so they are answered in
// order, each once the bytes before it have been read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

enum class Request {
    version,    // CSI > q
    secondary,  // CSI > c: secondary device attributes
    primary,    // CSI c: primary device attributes
    status,     // CSI 5 n
    cursor,     // CSI 6 n
};

// The answers of one kind of terminal; an empty text is no answer.
struct TerminalReplies {
    std::string version;
    std::string secondary;
    std::string primary;
    bool status = true;  // CSI 0 n: in good order
    bool cursor = true;  // CSI row ; column R
};

// The answer to `request` (rows and columns of the cursor from 1); "" for none.
std::string reply_to(Request request, const TerminalReplies& replies, int cursor_row,
                     int cursor_column);

struct FoundRequest {
    Request request;
    std::size_t end;  // offset in the bytes scanned just past the request's last byte
};

// Finds requests in output fed in pieces; a request cut across two pieces is found in
// the second. Other sequences pass unseen.
class RequestScanner {
  public:
    std::vector<FoundRequest> scan(std::string_view bytes);
    // Bytes of every request found so far.
    std::size_t request_bytes() const { return request_bytes_; }

  private:
    enum class State { ground, after_escape, csi };
    State state_ = State::ground;
    std::string parameters_;
    std::size_t length_ = 0;  // of the sequence so far
    std::size_t request_bytes_ = 0;
};

}  // namespace testing_support
