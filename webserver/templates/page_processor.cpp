/*
 * Drives one page or form request through a per-call TPageCall, which wires the processor's
 * settings and events into a fresh producer. TPageCall resolves field tags the data sources leave
 * empty, and turns ADDQUERY and DELQUERY tags into query clones added to or removed from the
 * producer's sources. ProcessFile reads the template, ProduceText registers the caller's sources
 * and expands it, and any exception becomes an escaped error page. ExecuteFormQuery checks
 * required fields, the allow list and the query, then fills a clone's parameters and runs it.
 * Every clone is freed before the call returns, either on removal or by the TPageCall destructor.
 */
#include "webserver/templates/page_processor.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/data/component.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/dataset/params.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "webserver/tamba.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"
#include "webserver/templates/param_text.h"
#include "webserver/templates/query_clone.h"
#include "webserver/url_text.h"
#include "platform/sys/html_escape.h"

namespace lumora::web {

namespace {

// Accepts one to nine ASCII digits, so std::stoi on the text cannot overflow int: "12" passes,
// while "", "1a" and "1234567890" fail.
bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The template's text; a missing or unreadable file is named relative to
// the web root (never by its absolute path).
std::string ReadTemplate(const std::string& path, const std::string& root) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::string shown = path;
    // A path under the root is shown as its remainder, otherwise as its last component. With root
    // "/srv/www", "/srv/www/shop/a.html" shows as "shop/a.html" once the leading slash is
    // stripped, and "/etc/b.html" shows as "b.html".
    if (!root.empty() && shown.compare(0, root.size(), root) == 0) {
      shown = shown.substr(root.size());
    } else if (const std::size_t slash = shown.find_last_of('/'); slash != std::string::npos) {
      shown = shown.substr(slash + 1);
    }
    while (!shown.empty() && shown.front() == '/') shown.erase(shown.begin());
    throw ETemplateError("Cannot open file \"" + shown + "\"");
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// Everything one call of the processor needs: the request, its data
// modules, the page's producer and the clones the page added.
class TPageCall {
 public:
  TPageCall(TTambaProcessor& processor, TTamba* server, TTambaRequest& request, TTambaResponse& response,
            const std::vector<TComponent*>& modules)
      : processor_(processor), server_(server), request_(request), response_(response), modules_(modules) {
    producer_.Server = server;
    producer_.Request = &request;
    producer_.Response = &response;
    producer_.EscapeValues = processor.EscapeValues;
    producer_.MaxPageBytes = processor.MaxPageBytes;
    producer_.Formats = processor.Formats;
    // Receives the field tags no data source answered. An empty result leaves handled false, so
    // the producer goes on to its TIME, DATE and not-found text; only OnEntry's text (markup)
    // skips escaping.
    producer_.OnEntryField = [this](TTambaDataProducer&, const std::string& name, std::string& replacement,
                                    bool& handled) {
      bool markup = false;
      const std::string value = Resolve(name, true, false, markup);
      if (!value.empty()) {
        replacement = markup ? value : producer_.Escape(value);
        handled = true;
      }
    };
    producer_.OnHTMLTag = [this](TTambaDataProducer&, TTagKind kind, const std::string& name, const TTagParams& params,
                                 std::string& replacement) { CustomTag(kind, name, params, replacement); };
  }
  ~TPageCall() { FreeClones(); }

  TTambaProducer& Producer() { return producer_; }

  // The value of a tag name by the processor's rules (see the header):
  // step 1 only when specialOnly; data sources only when withSources.
  // markup tells that the value is the application's HTML.
  std::string Resolve(const std::string& tagName, bool withSources, bool specialOnly, bool& markup) {
    markup = false;
    const std::string name = Utf8LowerCase(tagName);
    std::string value;
    if (!name.empty() && name[0] == '#') {
      if (withSources) value = SourceField(name.substr(1));
    } else if (!name.empty() && name[0] == '&') {
      // For "&Banner" with no OnEntry, or an OnEntry that sets nothing or clears handled, the
      // result is "&Banner" in its original case, escaped as plain text.
      bool handled = true;
      if (processor_.OnEntry) {
        processor_.OnEntry(processor_, &request_, &response_, name.substr(1), value, handled);
      }
      if (handled && !value.empty()) {
        markup = true;
      } else {
        value = tagName;  // the tag's own text
      }
    } else if (!name.empty() && name[0] == '^') {
      value = request_.Field(processor_.HTTPFieldPrefix + name.substr(1));
    }
    // In special-only mode resolution stops after step 1 even when it found nothing, so a plain
    // word never reaches request fields or OnEntry.
    if (specialOnly || !value.empty()) return value;
    if (processor_.HandleHTTPFields) {
      value = request_.Field(processor_.HTTPFieldPrefix + name);
      if (!value.empty()) return value;
    }
    // Because handled starts true, an OnEntry that ignores a name claims it with an empty value.
    // The built-in names are reached only without OnEntry or when it sets handled to false.
    bool handled = true;
    if (processor_.OnEntry) {
      processor_.OnEntry(processor_, &request_, &response_, name, value, handled);
      if (handled) {
        markup = !value.empty();
        return value;
      }
      value.clear();
    }
    const TDateTime now = sys::DefaultClock().Now();
    // Names arrive lower-cased, so "%DATE%" is answered here as "date". The producer's own
    // case-sensitive TIME and DATE checks run only when this returns empty.
    if (name == "request.host") return request_.Host();
    if (name == "date") return processor_.Formats.FormatDateTime("ddddd", now);
    if (name == "time") return processor_.Formats.FormatDateTime("tt", now);
    if (name == "datetime") return processor_.Formats.FormatDateTime("ddddd tt", now);
    return {};
  }

  // ADDQUERY and DELQUERY, or the application's tag handler.
  void CustomTag(TTagKind kind, const std::string& name, const TTagParams& params, std::string& replacement) {
    // Only tgCustom tags qualify, so <#TABLE Action=ADDQUERY> still goes to OnHTMLTag. A handled
    // query tag leaves replacement empty.
    if (processor_.HandleQueryTags && kind == TTagKind::tgCustom) {
      const std::string action = Utf8UpperCase(TagParam(params, "Action"));
      if (action == "ADDQUERY") {
        AddQuery(params);
        return;
      }
      if (action == "DELQUERY") {
        DelQuery(TagParam(params, "DS"));
        return;
      }
    }
    if (processor_.OnHTMLTag) processor_.OnHTMLTag(processor_, &request_, &response_, kind, name, params, replacement);
  }

  // The named query of the first data module that owns it, or none.
  TDataSet* FindQuery(const std::string& name) const {
    // Null modules and modules past kMaxDataModules are skipped. A component of that name that is
    // not a dataset does not stop the search in later modules.
    for (std::size_t i = 0; i < modules_.size() && i < kMaxDataModules; ++i) {
      TComponent* module = modules_[i];
      if (module == nullptr) continue;
      if (auto* set = dynamic_cast<TDataSet*>(module->FindComponent(name))) return set;
    }
    return nullptr;
  }

  // Sets each parameter of a clone from the text the given function picks.
  void SetParams(TDataSet& clone, const std::function<std::string(const TParam&)>& textOf) {
    IQueryCloner* cloner = server_->QueryCloner();
    TParams* params = cloner != nullptr ? cloner->QueryParams(clone) : nullptr;
    if (params == nullptr) return;
    for (int i = 0; i < params->Count(); ++i) {
      TParam& param = (*params)[i];
      SetParamFromText(param, textOf(param), processor_.Formats);
    }
  }

  void FreeClones() {
    // Each source is detached before its clone is freed, so no source points at a freed dataset;
    // clear() then destroys the owned TDataSource objects.
    for (auto& [source, clone] : added_) {
      source->SetDataSet(nullptr);
      if (server_ != nullptr) server_->FreeQuery(clone);
    }
    added_.clear();
  }

 private:
  std::string SourceField(const std::string& rest) {
    std::string value;
    const std::size_t dot = rest.find('.');
    // "#2.name" reads source 2 only, and a failed read gives empty without trying others.
    // Non-digit or over-long number parts make the whole text a field name.
    if (dot != std::string::npos && AllDigits(std::string_view(rest).substr(0, dot))) {
      TTambaDataProducer::FieldText(producer_.GetDSByNumber(std::stoi(rest.substr(0, dot))),
                                    std::string_view(rest).substr(dot + 1), value);
      return value;
    }
    // Searching from the newest source back lets a query added by ADDQUERY shadow a same-named
    // field of the caller's sources.
    for (int n = producer_.TotalDS(); n >= 1; --n) {
      if (TTambaDataProducer::FieldText(producer_.GetDSByNumber(n), rest, value)) return value;
    }
    return {};
  }

  void AddQuery(const TTagParams& params) {
    if (server_ == nullptr) return;
    TDataSet* query = FindQuery(TagParam(params, "Name"));
    if (query == nullptr) return;
    TDataSet* clone = server_->DupQuery(query);
    if (clone == nullptr) return;
    try {
      // Closed before the parameters change and reopened after, so the clone runs with the new
      // values.
      clone->Close();
      SetParams(*clone, [&](const TParam& param) {
        std::string text = TagParam(params, param.Name);
        // A parameter missing from the tag falls back to its cloned value, but only text starting
        // with #, & or ^ is resolved. Any other text becomes empty, which SetParamFromText treats
        // by type (null for strings and integers).
        if (text.empty()) text = param.Value().IsNull() ? std::string() : param.Value().AsString();
        bool markup = false;
        const bool special = !text.empty() && (text[0] == '#' || text[0] == '&' || text[0] == '^');
        return special ? Resolve(text, true, true, markup) : std::string();
      });
      clone->Open();
    } catch (...) {
      server_->FreeQuery(clone);
      throw;
    }
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(clone);
    if (!producer_.AddDataSource(source.get())) {
      source->SetDataSet(nullptr);
      server_->FreeQuery(clone);
      return;
    }
    added_.emplace_back(std::move(source), clone);
  }

  void DelQuery(const std::string& ds) {
    if (!AllDigits(ds)) return;
    const int number = std::stoi(ds);
    TDataSource* source = producer_.GetDSByNumber(number);
    if (source == nullptr) return;
    // The source leaves the list before the clone search, so later numbers shift: removing 2 of 4
    // makes the old 3 into 2.
    producer_.DelDataSource(number);
    for (auto it = added_.begin(); it != added_.end(); ++it) {
      if (it->first.get() != source) continue;
      // A loop walks it: freed when the page ends.
      if (producer_.IsWalking(it->second)) return;
      try {
        it->second->Close();
      } catch (...) {
      }
      source->SetDataSet(nullptr);
      if (server_ != nullptr) server_->FreeQuery(it->second);
      added_.erase(it);
      return;
    }
  }

  TTambaProcessor& processor_;
  TTamba* server_;
  TTambaRequest& request_;
  TTambaResponse& response_;
  const std::vector<TComponent*>& modules_;
  TTambaProducer producer_;
  std::vector<std::pair<std::unique_ptr<TDataSource>, TDataSet*>> added_;
};

// Stored upper-cased and compared the same way in ExecuteFormQuery, so allowing "Orders" accepts
// "ORDERS" and "orders".
void TTambaProcessor::AllowFormQuery(const std::string& name) { allowedQueries_.insert(Utf8UpperCase(name)); }

std::string TTambaProcessor::ProduceText(TTamba* server, TTambaRequest& request,
                                         const std::vector<TComponent*>& dataModules,
                                         const std::vector<TDataSource*>& dataSources, const std::string& templateText,
                                         TTambaResponse& response) {
  TPageCall call(*this, server, request, response, dataModules);
  for (TDataSource* source : dataSources) call.Producer().AddDataSource(source);
  return call.Producer().Content(templateText);
}

void TTambaProcessor::ProcessFile(TTamba* server, TTambaRequest& request, const std::vector<TComponent*>& dataModules,
                                  const std::vector<TDataSource*>& dataSources, const std::string& templatePath,
                                  TTambaResponse& response) {
  try {
    const std::string root = server != nullptr ? server->ServerRoot() : std::string();
    const std::string text = ReadTemplate(templatePath, root);
    response.SetContent(ProduceText(server, request, dataModules, dataSources, text, response));
  } catch (const std::exception& e) {
    response.SetContentType("text/html");
    response.SetContent("ERROR: " + sys::EscapeHtml(e.what()));
  }
}

bool TTambaProcessor::ExecuteFormQuery(TTamba* server, TTambaRequest& request, std::string& message,
                                       const std::vector<TComponent*>& dataModules, TTambaResponse& response) {
  TPageCall call(*this, server, request, response, dataModules);
  TDataSet* clone = nullptr;
  try {
    // FRequired is a semicolon list, and empty entries such as those in "a;;b;" are skipped. The
    // first field with an empty value fails with its "<name>Help" text when one is given.
    const std::string required = request.Field("FRequired");
    if (required.empty()) {
      message = "Internal Error: Unable to get value for FRequired";
      return false;
    }
    std::size_t start = 0;
    while (start <= required.size()) {
      std::size_t end = required.find(';', start);
      if (end == std::string::npos) end = required.size();
      const std::string name = required.substr(start, end - start);
      start = end + 1;
      if (name.empty() || !request.Field(name).empty()) continue;
      const std::string help = request.Field(name + "Help");
      message = !help.empty() ? help : "ERROR: Missing Required Field [" + name + "]";
      return false;
    }
    const std::string queryName = request.Field("FQuery");
    if (queryName.empty()) {
      message = "Internal Error: Unable to get value for FQuery";
      return false;
    }
    // A name outside the allow list gets the same message as a query that does not exist.
    TDataSet* query = allowedQueries_.count(Utf8UpperCase(queryName)) != 0 ? call.FindQuery(queryName) : nullptr;
    if (query == nullptr || server == nullptr || server->QueryCloner() == nullptr) {
      message = "Internal Error: Unable to find query [" + queryName + "] in datamodules";
      return false;
    }
    clone = server->DupQuery(query);
    if (clone == nullptr) throw std::runtime_error("Unable to clone query [" + queryName + "]");
    // Each parameter takes its current value, else its own lower-cased name, resolved without data
    // sources. A valueless CustId reads request field HTTPFieldPrefix+"custid" or OnEntry, while a
    // value "^id" reads HTTPFieldPrefix+"id".
    call.SetParams(*clone, [&](const TParam& param) {
      std::string text = param.Value().IsNull() ? std::string() : param.Value().AsString();
      if (text.empty()) text = Utf8LowerCase(param.Name);
      bool markup = false;
      return call.Resolve(text, false, false, markup);
    });
    server->QueryCloner()->ExecSQL(*clone);
    server->FreeQuery(clone);
    return true;
  } catch (const std::exception& e) {
    if (clone != nullptr) server->FreeQuery(clone);
    message = std::string("ERROR: ") + e.what();
    return false;
  }
}

}  // namespace lumora::web
