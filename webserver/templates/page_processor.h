#pragma once
// TTambaProcessor: turns a template file into a response (ProcessFile),
// resolves the tags no data source answers, opens and frees the queries
// that tags name (ADDQUERY, DELQUERY), and runs form-driven queries
// (ExecuteFormQuery, the /DoQuery protocol).
//
// Field tags the data sources do not answer (OnEntryField of the page's
// producer), the name lower-cased, each step only while nothing was found
// (an empty value counts as nothing):
//   1. "#n.field": field of data source n; "#field": the field from the
//      sources searched from the last to the first; "&name": OnEntry for
//      name, else the tag's own text; "^name": the request field
//      HTTPFieldPrefix + name;
//   2. with HandleHTTPFields, the request field HTTPFieldPrefix + name;
//   3. OnEntry (handled starts true);
//   4. without OnEntry, or when it leaves handled false: "request.host"
//      (the request's Host), "date", "time", "datetime".
// Values from data and request fields (and the Host header) are
// HTML-escaped; OnEntry's and OnHTMLTag's texts are the application's own
// HTML and go in as given.
//
// Custom tags: with HandleQueryTags, a tag other than LINK, IMAGE, TABLE,
// IMAGEMAP, OBJECT and EMBED with Action=ADDQUERY or Action=DELQUERY opens
// or frees a query clone and is replaced by nothing; every other tag goes to
// OnHTMLTag.
//   ADDQUERY Name=q p=v ...: q is found in the call's data modules in
//     order and cloned (TTamba::DupQuery); each parameter takes the tag's
//     parameter of its name, else its current value, resolved by the forms
//     of step 1 (other text: empty) and set by type (SetParamFromText);
//     the clone is opened and added as the next data source. A clone the
//     page cannot add (a thirteenth source) is freed at once.
//   DELQUERY DS=n: removes source n; a clone this page added is closed and
//     freed (at the end of the page when a running loop walks it), a
//     caller's source only leaves the list. Not a number: nothing.
// Every clone a page added and did not remove is freed when the page ends.
//
// ExecuteFormQuery runs only the queries named by AllowFormQuery, so a
// client cannot run an arbitrary data-module query; its messages are
// plain text (whoever shows them escapes them).
//
// The processor's settings are set before the server runs; everything a
// call needs (its data modules, producer and clones) lives in the call, so
// many threads may use one processor at once.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/format_settings.h"
#include "webserver/templates/tamba_producer.h"

namespace lumora {
class TComponent;
class TDataSource;
}  // namespace lumora

namespace lumora::web {

class TTamba;
class TTambaRequest;
class TTambaResponse;
class TTambaProcessor;

// Data modules searched for a query by name, in order; later ones are not.
inline constexpr std::size_t kMaxDataModules = 24;

using TDPOnEntry = std::function<void(TTambaProcessor& sender, TTambaRequest* request, TTambaResponse* response,
                                      const std::string& name, std::string& replacement, bool& handled)>;
using TDPTagEvent =
    std::function<void(TTambaProcessor& sender, TTambaRequest* request, TTambaResponse* response, TTagKind kind,
                       const std::string& name, const TTagParams& params, std::string& replacement)>;

class TTambaProcessor {
 public:
  TDPOnEntry OnEntry;
  TDPTagEvent OnHTMLTag;
  bool HandleHTTPFields = true;
  std::string HTTPFieldPrefix;
  bool HandleQueryTags = true;
  bool EscapeValues = true;
  std::size_t MaxPageBytes = kMaxPageBytes;
  // Dates and times of the tags and of parameters read from text.
  sys::FormatSettings Formats;

  // Lets ExecuteFormQuery run the query of that name (any case).
  void AllowFormQuery(const std::string& name);

  // Produces the template file as the response's content; any exception
  // (a missing template too) gives "ERROR: " + its message. The template is
  // named relative to the server's root in messages.
  void ProcessFile(TTamba* server, TTambaRequest& request, const std::vector<TComponent*>& dataModules,
                   const std::vector<TDataSource*>& dataSources, const std::string& templatePath,
                   TTambaResponse& response);
  // The page of a template text (for tools and tests), as ProcessFile.
  std::string ProduceText(TTamba* server, TTambaRequest& request, const std::vector<TComponent*>& dataModules,
                          const std::vector<TDataSource*>& dataSources, const std::string& templateText,
                          TTambaResponse& response);

  // Runs the query a /DoQuery form names; false with the message when it
  // could not.
  bool ExecuteFormQuery(TTamba* server, TTambaRequest& request, std::string& message,
                        const std::vector<TComponent*>& dataModules, TTambaResponse& response);

 private:
  friend class TPageCall;
  std::set<std::string> allowedQueries_;  // upper-cased
};

}  // namespace lumora::web
