/*
 * Wraps one parsed HTTP request for handlers: header lookups, query, form, multipart and cookie
 * fields, reading the body and writing to the client. The thread constructor borrows the
 * connection thread's header list and paths. The standalone constructor copies the headers, puts a
 * remote-address entry first, and maps the path itself when a root is given. Field lists and
 * multipart parts are parsed on first use and cached in optionals. ReadClient and ReadString share
 * one read position over the body.
 */
#include "webserver/tamba_request.h"

#include <algorithm>
#include <cstring>

#include "platform/data/stream.h"
#include "platform/data/utf8_text.h"
#include "webserver/http_dates.h"
#include "webserver/path_mapping.h"
#include "webserver/tamba.h"
#include "webserver/tamba_thread.h"

namespace lumora::web {

namespace {

// Looks for "multi" anywhere, case-insensitively. OR with 0x20 lowers ASCII letters, so
// "Multipart/form-data" matches at offset 0. A type shorter than five characters never matches.
bool ContainsMulti(std::string_view contentType) {
  for (std::size_t i = 0; i + 5 <= contentType.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < 5 && same; ++k) {
      same = (contentType[i + k] | 0x20) == "multi"[k];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

TTambaRequest::TTambaRequest(TTambaThread& thread)
    : thread_(&thread),
      parsed_(thread.Request()),
      headers_(&thread.Headers()),
      canonicalRoot_(thread.RootPath()),
      defaultFile_(thread.DefaultFile()),
      translated_(thread.TranslatedPath()) {}

TTambaRequest::TTambaRequest(const THttpRequestParser& parsed, std::string remoteAddress, std::string root,
                             std::string defaultFile)
    : parsed_(parsed), defaultFile_(std::move(defaultFile)) {
  // Reserves one extra slot for the remote-address pair. It goes first, so a lookup of that name
  // finds it before any client header of the same name.
  ownHeaders_.reserve(parsed.Headers().size() + 1);
  ownHeaders_.emplace_back("remote-address", std::move(remoteAddress));
  ownHeaders_.insert(ownHeaders_.end(), parsed.Headers().begin(), parsed.Headers().end());
  headers_ = &ownHeaders_;
  // Without a root, canonicalRoot_ and translated_ stay empty, and TranslateURI then returns an
  // empty text.
  if (!root.empty()) {
    canonicalRoot_ = CanonicalRoot(root);
    translated_ = MapUrlPath(canonicalRoot_, parsed.Path(), defaultFile_).translatedPath;
  }
}

TTambaRequest::~TTambaRequest() = default;

// A standalone request has no thread, so Server is null. WriteClient then returns false and
// Synchronize runs the function directly.
TTamba* TTambaRequest::Server() const { return thread_ != nullptr ? &thread_->Server() : nullptr; }

std::string TTambaRequest::TranslateURI(std::string_view uri) const {
  if (canonicalRoot_.empty()) return {};
  const TPathMapping mapping = MapUrlPath(canonicalRoot_, uri, defaultFile_);
  // Only a status of 0 yields the mapped target; any other status gives an empty text.
  return mapping.status == 0 ? mapping.target : std::string();
}

std::string TTambaRequest::GetFieldByName(std::string_view name) const {
  // The list holds lower-case names (the parser lowers them).
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Returns the first match. A header with an empty value looks the same as a missing one.
  for (const auto& [n, v] : *headers_) {
    if (n == lower) return v;
  }
  return {};
}

std::int64_t TTambaRequest::GetIntegerVariable(std::string_view name) const {
  const std::string text = GetFieldByName(name);
  // Allowing at most 18 characters keeps the running value within int64, since 999999999999999999
  // fits. An empty text, a lone sign or any non-digit gives -1. "+42" gives 42 and "-7" gives -7.
  if (text.empty() || text.size() > 18) return -1;
  std::int64_t value = 0;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return -1;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

TDateTime TTambaRequest::GetDateVariable(std::string_view name) const {
  const std::string text = GetFieldByName(name);
  // A missing header gives -1 without calling the date parser.
  return text.empty() ? -1 : ParseHttpDate(text);
}

bool TTambaRequest::IsMultipart() const { return ContainsMulti(ContentType()); }

void TTambaRequest::ParseMultipartOnce() {
  // Parses at most once; MultipartField, ContentFields and Field share the result.
  if (!multipart_) multipart_ = ParseMultipart(ContentType(), parsed_.Body());
}

const TMultipartField* TTambaRequest::MultipartField(std::string_view name) {
  // A request that is not multipart gets null without parsing. Names match without regard to case,
  // and the first matching part wins.
  if (!IsMultipart()) return nullptr;
  ParseMultipartOnce();
  for (const TMultipartField& field : *multipart_) {
    if (SameNameText(field.name, name)) return &field;
  }
  return nullptr;
}

const TFieldList& TTambaRequest::QueryFields() {
  if (!queryFields_) queryFields_ = SplitFormFields(parsed_.Query());
  return *queryFields_;
}

const TFieldList& TTambaRequest::ContentFields() {
  if (!contentFields_) {
    if (IsMultipart()) {
      ParseMultipartOnce();
      TFieldList fields;
      for (const TMultipartField& f : *multipart_) {
        // Values are cut from the body by each part's begin and end offsets, so a repeated name
        // appears once per part.
        fields.emplace_back(f.name, parsed_.Body().substr(f.begin, f.end - f.begin));
      }
      contentFields_ = std::move(fields);
    } else {
      contentFields_ = SplitFormFields(parsed_.Body());
    }
  }
  return *contentFields_;
}

std::string TTambaRequest::Field(std::string_view name) {
  // A multipart body answers from its parts only; query-string fields are not consulted.
  if (IsMultipart()) {
    const TMultipartField* field = MultipartField(name);
    return field != nullptr ? parsed_.Body().substr(field->begin, field->end - field->begin) : std::string();
  }
  bool found = false;
  std::string value = FindField(QueryFields(), name, &found);
  // A query field wins over form fields even when its value is empty, because found is tested and
  // not the value.
  if (found) return value;
  // Every form field of the name, joined by a CR.
  bool any = false;
  for (const auto& [n, v] : ContentFields()) {
    if (!SameNameText(n, name)) continue;
    // For a body of "a=1&a=2", the result is "1\r2".
    if (any) value += '\r';
    value += v;
    any = true;
  }
  return value;
}

std::unique_ptr<TMemoryStream> TTambaRequest::GetFieldStream(std::string_view name) {
  const TMultipartField* field = MultipartField(name);
  if (field == nullptr) return nullptr;
  auto stream = std::make_unique<TMemoryStream>();
  // Copies the part's bytes and rewinds, so the caller reads from the start. The result is null
  // when the request is not multipart or has no such part.
  stream->WriteBuffer(parsed_.Body().data() + field->begin, static_cast<std::int64_t>(field->end - field->begin));
  stream->SetPosition(0);
  return stream;
}

std::string TTambaRequest::FileName(std::string_view name) {
  const TMultipartField* field = MultipartField(name);
  return field != nullptr ? field->fileName : std::string();
}

const TFieldList& TTambaRequest::CookieFields() {
  if (!cookieFields_) cookieFields_ = SplitCookieFields(Cookie());
  return *cookieFields_;
}

std::string TTambaRequest::CookieValue(std::string_view name) { return FindField(CookieFields(), name); }

std::int64_t TTambaRequest::ReadClient(void* buffer, std::int64_t count) {
  const std::string& body = parsed_.Body();
  // A count of zero or less, or a position already at the end, returns 0. Otherwise up to count
  // bytes are copied and the position advances, so repeated calls stream the body.
  if (count <= 0 || readPosition_ >= body.size()) return 0;
  const std::size_t n = std::min(static_cast<std::size_t>(count), body.size() - readPosition_);
  std::memcpy(buffer, body.data() + readPosition_, n);
  readPosition_ += n;
  return static_cast<std::int64_t>(n);
}

std::string TTambaRequest::ReadString(std::int64_t count) {
  const std::string& body = parsed_.Body();
  // Shares readPosition_ with ReadClient, so mixed calls carry on where the other left off.
  if (count <= 0 || readPosition_ >= body.size()) return {};
  const std::size_t n = std::min(static_cast<std::size_t>(count), body.size() - readPosition_);
  std::string text = body.substr(readPosition_, n);
  readPosition_ += n;
  return text;
}

bool TTambaRequest::WriteClient(const void* buffer, std::size_t count) {
  if (thread_ == nullptr) return false;
  // Only a thread-bound request can write; the bytes go straight to the connection's Send.
  return thread_->Send(std::string_view(static_cast<const char*>(buffer), count));
}

void TTambaRequest::Synchronize(const std::function<void()>& fn) {
  TTamba* server = Server();
  // Goes through the program's main loop when one is set; otherwise fn runs on the calling thread
  // before Synchronize returns.
  if (server != nullptr && server->RunOnMainLoop) {
    server->RunOnMainLoop(fn);
  } else {
    fn();
  }
}

}  // namespace lumora::web
