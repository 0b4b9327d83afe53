#pragma once
// The seam between the server core and whatever answers requests above
// it (the action dispatch). The connection thread calls the processor
// after OnBeforeProcess and before OnAfterProcess; when it reports the
// request handled, its bytes are the whole answer (status line, headers
// and content) and the built-in answers are skipped.
//
// An exception that escapes Process becomes the answer
// "EXCEPTION: " + its message (HTML-escaped).

#include <string>

namespace lumora::web {

class TTamba;
class TTambaThread;

class ITambaProcessor {
 public:
  virtual ~ITambaProcessor() = default;
  // Runs on the connection's thread; may be called by many threads at
  // once. True when answer holds the whole answer to send.
  virtual bool Process(TTamba& server, TTambaThread& thread, std::string& answer) = 0;
};

}  // namespace lumora::web
