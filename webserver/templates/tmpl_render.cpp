// tmpl_render: produces a page template the way the web server does and
// prints the page, for trying templates and for the golden tests.
//
//   tmpl_render TEMPLATE [--ds FILE.csv]... [--field name=value]...
//               [--post] [--prefix P]
//
// Each CSV file becomes the next data source (1, 2, ...; named by its base
// name) over the in-memory dataset; the fields are the request's query
// fields, or its form body with --post; --prefix sets the processor's
// HTTPFieldPrefix.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "webserver/request_parser.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"
#include "webserver/templates/csv_dataset.h"
#include "webserver/templates/page_processor.h"
#include "webserver/url_text.h"

namespace {

int Usage() {
  std::cerr << "usage: tmpl_render TEMPLATE [--ds FILE.csv]... [--field name=value]... [--post] [--prefix P]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumora;
  std::string templatePath, fields, prefix;
  std::vector<std::string> csvFiles;
  bool post = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ds" && i + 1 < argc) {
      csvFiles.push_back(argv[++i]);
    } else if (arg == "--field" && i + 1 < argc) {
      const std::string field = argv[++i];
      const std::size_t eq = field.find('=');
      if (!fields.empty()) fields += '&';
      fields += web::PercentEncodePath(field.substr(0, eq));
      if (eq != std::string::npos) fields += "=" + web::PercentEncodePath(field.substr(eq + 1));
    } else if (arg == "--post") {
      post = true;
    } else if (arg == "--prefix" && i + 1 < argc) {
      prefix = argv[++i];
    } else if (templatePath.empty() && arg.substr(0, 2) != "--") {
      templatePath = arg;
    } else {
      return Usage();
    }
  }
  if (templatePath.empty()) return Usage();

  try {
    std::vector<std::unique_ptr<TMemDataSet>> sets;
    std::vector<std::unique_ptr<TDataSource>> sources;
    std::vector<TDataSource*> given;
    for (const std::string& file : csvFiles) {
      sets.push_back(web::LoadCsvDataSet(file));
      auto source = std::make_unique<TDataSource>();
      source->SetName(sets.back()->Name());
      source->SetDataSet(sets.back().get());
      given.push_back(source.get());
      sources.push_back(std::move(source));
    }
    std::string raw = post ? "POST /page HTTP/1.0\r\nHost: localhost\r\nContent-Length: " +
                                 std::to_string(fields.size()) + "\r\n\r\n" + fields
                           : "GET /page" + (fields.empty() ? std::string() : "?" + fields) +
                                 " HTTP/1.0\r\nHost: localhost\r\n\r\n";
    web::THttpRequestParser parsed;
    parsed.Feed(raw);
    web::TTambaRequest request(parsed, "127.0.0.1");
    web::TTambaResponse response(request);
    web::TTambaProcessor processor;
    processor.HTTPFieldPrefix = prefix;
    processor.ProcessFile(nullptr, request, {}, given, templatePath, response);
    std::cout << response.Content();
    for (auto& source : sources) source->SetDataSet(nullptr);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
