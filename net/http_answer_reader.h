// Collects an HTTP answer as its bytes arrive: the head into a table, the body
// into a memory buffer, decoded when chunked, each under its cap.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/keyed_table.h"
#include "foundation/memfile.h"
#include "net/chunked_body.h"

// How the end of an answer is found.
enum class HttpFraming {
    // As the program has always read answers: a Content-Length of 0 counts as
    // none (the body lasts until the server closes), and the first head is
    // the answer's.
    kLenient,
    // As HTTP/1.1 frames them, for routers that keep the connection open: a
    // Content-Length of 0 is an empty body, bytes past the length are not
    // the body's, and interim 1xx heads ("100 Continue") are passed over.
    kStrict,
};

class HttpAnswerReader {
  public:
    HttpAnswerReader(MemFile* body, HttpFraming framing)
        : body_(body), bodyStart_(MemLength(body)), framing_(framing) {}

    // Takes the next received bytes; true when the answer is complete or
    // broken.
    bool Take(const char* bytes, int length);
    // The server closed the connection; true when that ends the answer
    // (a body without length or chunks).
    bool TakeClose();
    // The head or the body passed its cap; what came is taken off the body.
    bool Broken() const { return broken_; }
    // The whole answer came: its length, its last chunk, a status without a
    // body, or the close that ends a body of no stated length.
    bool Complete() const { return complete_; }
    int received() const { return received_; }
    int contentLength() const { return contentLength_; }
    KeyedTable& headers() { return headers_; }

  private:
    bool TakeHead(const char* bytes, int length);
    bool IsInterim() const;
    bool Finish();
    void Deliver(const char* bytes, size_t length);
    bool Break();

    MemFile* body_;
    size_t bodyStart_;
    HttpFraming framing_;
    std::string head_;
    size_t headSearched_ = 0;
    bool headDone_ = false;
    bool broken_ = false;
    bool complete_ = false;
    bool chunked_ = false;
    bool lengthGiven_ = false;  // strict framing only: a Content-Length bounds the body
    ChunkedDecoder decoder_;
    KeyedTable headers_;
    int interimHeads_ = 0;
    int received_ = 0;
    int contentLength_ = 0;
};
