/*
 * Runs the server's action items for one connection. With no items it declines at once. Otherwise
 * it dispatches over a request and response built on the thread and returns the response's bytes
 * as the answer. A bad request body is caught and turned into a 400 page, whose status line can
 * say 200 under the legacy setting.
 */
#include "webserver/action_processor.h"

#include <ctime>

#include "webserver/builtin_answers.h"
#include "webserver/http_errors.h"
#include "webserver/tamba.h"
#include "webserver/tamba_actions.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"
#include "webserver/tamba_thread.h"

namespace lumora::web {

bool TTambaActionProcessor::Process(TTamba& server, TTambaThread& thread, std::string& answer) {
  if (server.Actions().Count() == 0) return false;
  TTambaRequest request(thread);
  TTambaResponse response(request);
  bool handled = false;
  try {
    handled = server.DispatchRequest(request, response);
  } catch (const EHttpBadRequest&) {
    const TTambaSettings& settings = thread.Settings();
    answer = StatusHead(settings.legacyErrorStatus ? 200 : 400, server.ServerName(), std::time(nullptr)) + "\r\n" +
             ErrorPageBody(400, settings.footerAddress);
    return true;
  }
  // A handler that sent the response itself counts as an answer even when dispatch returned false.
  if (!handled && !response.Sent()) return false;
  if (!response.Sent()) response.SendResponse();
  answer = response.TakeAnswer();
  return true;
}

}  // namespace lumora::web
