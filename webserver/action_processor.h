#pragma once
// TTambaActionProcessor: the server's own processor, plugged into the
// core's processing seam. For each request it makes the request and
// response objects over the connection, runs the action dispatch and hands
// the response's bytes back to the connection thread.
//
//   - An action handled the request (or sent the response itself): the
//     response, sent when the handler did not send it, is the answer.
//   - No action handled it: the core's built-in answers (files, folders,
//     error pages) follow.
//   - A malformed request body (EHttpBadRequest): the 400 page.
//   - Any other exception leaves Process and becomes the core's exception
//     answer ("EXCEPTION: " + the message, escaped).
// A server without action items answers nothing here.

#include "webserver/tamba_processor.h"

namespace lumora::web {

class TTambaActionProcessor : public ITambaProcessor {
 public:
  bool Process(TTamba& server, TTambaThread& thread, std::string& answer) override;
};

}  // namespace lumora::web
