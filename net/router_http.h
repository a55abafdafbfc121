// The request object's GET or POST to a router, carried by the program's own
// HTTP client instead of the HTTP library: the same request, answer and
// result, the same limits (no proxy, plain http only, no redirect, a body of
// 1 MiB at most, the time limit over the whole transfer, name lookup and
// connect included), on HTTP/1.1 with "Connection: close". Answers are framed
// strictly (see HttpFraming::kStrict), so a router that keeps the connection
// open after a sized or chunked answer costs no wait.
#pragma once

#include "platform/xmlhttp.h"

platform::XmlHttpResult OwnHttpSend(const platform::XmlHttpRequest& request,
                                    platform::XmlHttpAnswer& answer);

// Which client carries the request object's requests in this process. The
// HTTP library by default; a process that keeps ports open or runs from a
// script chooses the own client, so that it never loads the library.
enum class RequestCarrier { kHttpLibrary, kOwnClient };
void SetRequestCarrier(RequestCarrier carrier);
RequestCarrier ChosenRequestCarrier();

// Sends through the chosen carrier.
platform::XmlHttpResult RouterHttpSend(const platform::XmlHttpRequest& request,
                                       platform::XmlHttpAnswer& answer);
