// Mutated template texts produced against fixed sources, fields and fake
// queries: whatever the text, producing ends with a page or a template
// error, and every clone a page made is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mutation_fuzz.h"
#include "webserver/tamba.h"
#include "webserver/templates/page_processor.h"
#include "webserver/tests/template_fixture.h"

namespace lumora::fuzz {

namespace template_fuzz {

// One world serves every fuzz input: a books source with markup and a percent sign, the fake
// module, and Query_add allowed as a form query.
struct TTemplateWorld {
  TTemplateWorld() : books("books", {"ID", "Title"}, {{"1", "<one>"}, {"2", "two%"}}) {
    server.SetQueryCloner(&cloner);
    processor.AllowFormQuery("Query_add");
    // Nested loops multiply: a small page bound keeps every input quick.
    processor.MaxPageBytes = 64 * 1024;
    // Only "menu" is claimed. Every other name is left unhandled for the processor to resolve or
    // report.
    processor.OnEntry = [](web::TTambaProcessor&, web::TTambaRequest*, web::TTambaResponse*, const std::string& name,
                           std::string& replacement, bool& handled) {
      handled = name == "menu";
      if (handled) replacement = "<b>menu</b>";
    };
  }
  web::testing::TTestModule module;
  web::testing::TTestTable books;
  web::TFakeQueryCloner cloner;
  web::TTamba server;
  web::TTambaProcessor processor;
};

// The function-local static is built on the first call and reused. A clone left alive by one input
// would therefore still show in the count for later inputs.
TTemplateWorld& World() {
  static TTemplateWorld world;
  return world;
}

}  // namespace template_fuzz

// Every input runs against the same GET request, with name=<x> and t=title. A thrown
// std::exception counts as a template error and is swallowed. Only the page size and the live
// clone count are checked.
int Template(const std::uint8_t* data, std::size_t size) {
  using namespace template_fuzz;
  TTemplateWorld& world = World();
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto exchange = web::testing::TTestRequest::Get("name=%3Cx%3E&t=title");
  try {
    const std::string page = world.processor.ProduceText(&world.server, *exchange->request, {&world.module.module},
                                                         {&world.books.source}, text, *exchange->response);
    // With a 64 KiB limit and a 10-byte text, the bound is 65536 + 640 + 64 = 66240 bytes.
    EXPECT_LE(page.size(), world.processor.MaxPageBytes + 64 * text.size() + 64);
  } catch (const std::exception&) {
  }
  // This is checked after a throw too, so a clone must be freed on error paths as well.
  EXPECT_EQ(world.server.LiveQueryClones(), 0);
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::web {
namespace template_fuzz {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The seeds cover field forms, nested and reversed loops with ADDQUERY and DELQUERY, and
// unterminated directives. More inputs fed than seeds shows that mutations ran.
TEST(TemplateFuzz, PagesEndCleanly) {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes("<p>%name% %Title% %1.ID% %#Title% %&menu% %^t% 50% of %%</p>\n<#x a=1>\n"),
      Bytes("<#q Action=ADDQUERY Name=Query_list>\n<!LOOP1 DS=2&DIRECTION=REVERSE>\n<!LOOP2 DS=1>%1.ID%.%2.ID%\n"
            "<!ENDLOOP2>\n<!ENDLOOP1>\n<#q Action=DELQUERY DS=2>\n"),
      Bytes("<!LOOP DS=1\n<!ENDLOOP\n<!LOOP>\n<#q Action=ADDQUERY Name=Query_title title=^t>\n%request.host%"),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("template", seeds, lumora::fuzz::Template);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace template_fuzz
}  // namespace lumora::web
