#include "net/http_answer_reader.h"

#include "foundation/mbs.h"
#include "net/http_head.h"

namespace {

// Far above any real head or body; past them the answer is broken.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kMaxBodyBytes = 1024 * 1024;
// No server has a reason to send more interim heads before its answer.
constexpr int kMaxInterimHeads = 8;

}  // namespace

bool HttpAnswerReader::Take(const char* bytes, int length) {
    if (complete_ || broken_) return true;
    received_ += length;
    if (!headDone_) {
        if (TakeHead(bytes, length)) return true;
    } else {
        Deliver(bytes, length);
    }
    if (headDone_ && received_ > kMaxBodyBytes) return Break();
    if (chunked_) return decoder_.Finished() && Finish();
    if (lengthGiven_) return received_ >= contentLength_ && Finish();
    return contentLength_ != 0 && received_ >= contentLength_ && Finish();
}

bool HttpAnswerReader::TakeClose() {
    if (complete_ || broken_ || !headDone_) return complete_;
    if (chunked_ || lengthGiven_) return false;
    if (contentLength_ != 0 && received_ < contentLength_) return false;
    return Finish();
}

bool HttpAnswerReader::Finish() {
    complete_ = true;
    return true;
}

bool HttpAnswerReader::Break() {
    broken_ = true;
    MemSetLength(body_, bodyStart_);
    return true;
}

// An interim head ("100 Continue", "102 Processing") that a real one follows;
// "101 Switching Protocols" is never asked for and ends the answer.
bool HttpAnswerReader::IsInterim() const {
    int status = headers_.GetInt("Return-Code");
    return framing_ == HttpFraming::kStrict && status >= 100 && status < 200 && status != 101;
}

// True when the answer ends with its head (a status that has no body) or the
// head is broken. Any other answer, an error included, is read whole: a
// router's error body says what went wrong.
bool HttpAnswerReader::TakeHead(const char* bytes, int length) {
    head_.append(bytes, length);
    size_t end = 0;
    for (;;) {
        end = FindHeadEnd(head_.data(), head_.size(), headSearched_);
        headSearched_ = head_.size();
        if (end == 0) return head_.size() > kMaxHeadBytes && Break();
        if (end > kMaxHeadBytes) return Break();
        headers_ = KeyedTable();
        ParseHttpHead(head_.data(), end, headers_);
        received_ -= static_cast<int>(end);
        if (!IsInterim()) break;
        if (++interimHeads_ > kMaxInterimHeads) return Break();
        head_.erase(0, end);
        headSearched_ = 0;
    }
    headDone_ = true;
    contentLength_ = headers_.GetInt("Content-Length");
    chunked_ = MbsFind(MbsLower(headers_.Get("Transfer-Encoding")).c_str(), "chunked") != nullptr;
    // A negative length bounds nothing; the body lasts until the close.
    lengthGiven_ = framing_ == HttpFraming::kStrict && !chunked_ &&
                   *headers_.Get("Content-Length") && contentLength_ >= 0;
    if (contentLength_ < 0) contentLength_ = 0;
    Deliver(head_.data() + end, head_.size() - end);
    head_.clear();
    int status = headers_.GetInt("Return-Code");
    return (status == 204 || status == 304) && Finish();
}

void HttpAnswerReader::Deliver(const char* bytes, size_t length) {
    if (chunked_) {
        std::string decoded;
        decoder_.Feed(bytes, length, decoded);
        MemWrite(body_, decoded.data(), decoded.size());
        return;
    }
    if (lengthGiven_) {
        size_t had = MemLength(body_) - bodyStart_;
        size_t room = had < static_cast<size_t>(contentLength_) ? contentLength_ - had : 0;
        if (length > room) length = room;
    }
    MemWrite(body_, bytes, length);
}
