// Page templates: field tags and their resolution order, custom tags, data
// sources, loops (against golden pages), limits, escaping of data and
// request values, query tags with their clones, form queries and several
// threads producing pages at once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/data/dataset/params.h"
#include "testing/temp_dir.h"
#include "webserver/tamba.h"
#include "webserver/templates/csv_dataset.h"
#include "webserver/templates/page_processor.h"
#include "webserver/templates/param_text.h"
#include "webserver/templates/tamba_producer.h"
#include "webserver/tests/template_fixture.h"

namespace lumora::web {
namespace {

using testing::TTestModule;
using testing::TTestRequest;
using testing::TTestTable;

// The fixtures folder comes from a build definition.
const std::string kFixtures = std::string(LUMORA_WEB_FIXTURES) + "/tmpl/";

// Reading in binary keeps the CR LF line ends that golden pages are compared on byte for byte.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The page of one template line (its trailing CR LF removed).
std::string Line(TTambaDataProducer& producer, const std::string& line) {
  // Each template line comes back ended by CR LF.
  std::string page = producer.Content(line);
  if (page.size() >= 2 && page.compare(page.size() - 2, 2, "\r\n") == 0) page.resize(page.size() - 2);
  return page;
}

// Text that does not form a field name is left as it is: a lone %, or a name with spaces. "%%"
// gives nothing. Values are HTML-escaped, including both kinds of quote. A source can be named by
// number or by its name. Numbers 0 and 13 are out of range, and the unknown name inside the error
// text is escaped too. In "<#%ID%>" the field is replaced first, which makes a tag named "1".
TEST(template_producer, FieldAndCustomTagsInALine) {
  TTestTable books("books", {"Title", "ID"}, {{"<b>\"O'Brien\"</b>", "1"}});
  TTambaProducer producer;
  ASSERT_TRUE(producer.AddDataSource(&books.source));
  std::vector<std::string> tags;
  producer.OnHTMLTag = [&tags](TTambaDataProducer&, TTagKind kind, const std::string& name, const TTagParams& params,
                               std::string& replacement) {
    tags.push_back(name + (kind == TTagKind::tgLink ? "(link)" : "") + ":" + TagParam(params, "p"));
    replacement = "[" + name + "]";
  };
  const struct {
    const char* line;
    const char* page;
  } rows[] = {
      {"Total: 50% of 100%", "Total: 50% of 100%"},
      {"100%", "100%"},
      {"a%%b", "ab"},
      {"%ID%", "1"},
      {"% ID %", "% ID %"},
      {"%Title%", "&lt;b&gt;&quot;O&#39;Brien&quot;&lt;/b&gt;"},
      {"%1.ID%", "1"},
      {"%dsbooks.ID%", "1"},
      {"%0.ID%", " ERROR: Field [0.ID] not found "},
      {"%13.ID%", " ERROR: Field [13.ID] not found "},
      {"%Missing%", " ERROR: Field [Missing] not found "},
      {"%<i>%", " ERROR: Field [&lt;i&gt;] not found "},
      {"a <# b", "a <# b"},
      {"<#x p=1> and <#LINK p=2 q=3>", "[x] and [LINK]"},
      {"<#%ID%>", "[1]"},
  };
  for (const auto& row : rows) EXPECT_EQ(Line(producer, row.line), row.page) << row.line;
  // LINK arrives as kind tgLink. A tag without p gives an empty TagParam.
  EXPECT_EQ(tags, (std::vector<std::string>{"x:1", "LINK(link):2", "1:"}));
  // TIME and DATE resolve only in upper case in the bare producer, while lower-case date is an
  // unknown field here.
  EXPECT_FALSE(Line(producer, "%TIME%").empty());
  EXPECT_NE(Line(producer, "%DATE%"), " ERROR: Field [DATE] not found ");
  EXPECT_EQ(Line(producer, "%date%"), " ERROR: Field [date] not found ");
}

// Sources are numbered 1 to kMaxDataSources and can be named by number or as "DST" plus a number.
// Removing number 1 leaves 11 and renumbers them, so number 1 becomes t2. Numbers 0 and 12 then
// name nothing, and %N% reads "2".
TEST(template_producer, DataSourcesAreNumberedAndBounded) {
  std::vector<std::unique_ptr<TTestTable>> tables;
  TTambaProducer producer;
  EXPECT_FALSE(producer.AddDataSource(nullptr));
  for (int i = 1; i <= kMaxDataSources; ++i) {
    tables.push_back(std::make_unique<TTestTable>("t" + std::to_string(i), std::vector<std::string>{"N"},
                                                  std::vector<std::vector<std::string>>{{std::to_string(i)}}));
    EXPECT_TRUE(producer.AddDataSource(&tables.back()->source));
  }
  TTestTable extra("extra", {"N"}, {{"x"}});
  EXPECT_FALSE(producer.AddDataSource(&extra.source));  // a thirteenth
  EXPECT_EQ(producer.TotalDS(), kMaxDataSources);
  EXPECT_EQ(producer.GetDSByName("12"), &tables[11]->source);
  EXPECT_EQ(producer.GetDSByName("DST3"), &tables[2]->source);
  EXPECT_EQ(producer.GetDSByName("0"), nullptr);
  EXPECT_EQ(producer.GetDSByName("13"), nullptr);
  producer.DelDataSource(1);
  producer.DelDataSource(0);
  producer.DelDataSource(12);
  EXPECT_EQ(producer.TotalDS(), 11);
  EXPECT_EQ(producer.GetDSByNumber(1), &tables[1]->source);
  EXPECT_EQ(Line(producer, "%N%"), "2");
}

// Thirty blank lines in a row: output stops after the 25th, so "after" never appears. A last line
// with no newline still gets CR LF.
TEST(template_producer, ReadingStopsAfter25EmptyLines) {
  TTambaProducer producer;
  const std::string page = producer.Content("top\n" + std::string(30, '\n') + "after\n");
  std::string expected = "top\r\n";
  for (int i = 0; i < kMaxEmptyLines; ++i) expected += "\r\n";
  EXPECT_EQ(page, expected);
  // Fewer empty lines in a row do not stop it.
  EXPECT_EQ(producer.Content("a\n\n\nb"), "a\r\n\r\n\r\nb\r\n");
}

// Only the plain producer scans a replacement again: "<#outer>" becomes "<#inner>" and then
// "done". TTambaProducer stops at "<#inner>".
TEST(template_producer, OnlyThePlainProducerPassesItsPageThroughTheTagsAgain) {
  for (const bool plain : {true, false}) {
    std::unique_ptr<TTambaDataProducer> producer =
        plain ? std::make_unique<TTambaDataProducer>() : std::make_unique<TTambaProducer>();
    producer->OnHTMLTag = [](TTambaDataProducer&, TTagKind, const std::string& name, const TTagParams&,
                             std::string& replacement) { replacement = name == "outer" ? "<#inner>" : "done"; };
    EXPECT_EQ(Line(*producer, "<#outer>"), plain ? "done" : "<#inner>") << plain;
  }
}

// Each broken directive throws ETemplateError with exactly the message shown.
TEST(template_producer, LoopErrorsAndLimits) {
  TTestTable rows("rows", {"ID"}, {{"1"}, {"2"}});
  TTambaProducer producer;
  producer.AddDataSource(&rows.source);
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"no > on the directive", "<!LOOP DS=1\nx\n<!ENDLOOP>", "Unterminated Loop Driective [<!LOOP DS=1]"},
      {"no > on the end", "<!LOOP DS=1>\nx\n<!ENDLOOP", "Unterminated ENDLoop Driective [<!ENDLOOP]"},
      {"no DS", "<!loop Direction=Reverse>\nx\n<!ENDLOOP>", " ERROR: DS not set in Loop Directive "},
  };
  for (const auto& c : cases) {
    try {
      producer.Content(c.text);
      ADD_FAILURE() << c.name;
    } catch (const ETemplateError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.name;
    }
  }
  // Builds loops numbered 1 to depth over DS=1, each closed by its numbered ENDLOOP in reverse
  // order.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 1; i <= depth; ++i) text += "<!LOOP" + std::to_string(i) + " DS=1>\n";
    text += "x\n";
    for (int i = depth; i >= 1; --i) text += "<!ENDLOOP" + std::to_string(i) + ">\n";
    return text;
  };
  // kMaxLoopNesting levels produce a page, and one level more throws.
  EXPECT_NO_THROW(producer.Content(nested(kMaxLoopNesting)));
  EXPECT_THROW(producer.Content(nested(kMaxLoopNesting + 1)), ETemplateError);
  // A file that ends inside the body ends after the loop.
  EXPECT_EQ(producer.Content("<!LOOP DS=1>%ID%"), "\r\n\r\n1\r\n2\r\n\r\n");
  // A selection that names nothing produces nothing.
  EXPECT_EQ(producer.Content("<!LOOP DS=7>x<!ENDLOOP>"), "\r\n\r\n\r\n");
}

// Each tag adds a quarter of the limit, 16384 bytes. Three tags stay under 65536. Four reach 65536
// plus the CR LFs, so the page is refused.
TEST(template_producer, PagesPastTheLimitAreRefused) {
  TTambaProducer producer;
  EXPECT_EQ(producer.MaxPageBytes, kMaxPageBytes);
  producer.MaxPageBytes = 64 * 1024;  // the same check, on a smaller page
  producer.OnHTMLTag = [&producer](TTambaDataProducer&, TTagKind, const std::string&, const TTagParams&,
                                   std::string& replacement) { replacement.assign(producer.MaxPageBytes / 4, 'x'); };
  EXPECT_NO_THROW(producer.Content("<#big>\n<#big>\n<#big>\n"));
  EXPECT_THROW(producer.Content("<#big>\n<#big>\n<#big>\n<#big>\n"), ETemplateError);
}

// The golden pages, through the processor over CSV data sources.
TEST(template_processor, GoldenPages) {
  // Each CSV becomes a dataset with a source of the same name. The page is produced with no
  // server, and the response must match the golden file byte for byte. Sources are detached before
  // their datasets go.
  const struct {
    const char* templateName;
    std::vector<const char*> csv;
    const char* golden;
  } cases[] = {
      {"loop.htm", {"three_rows.csv"}, "loop.golden"},
      {"reverse.htm", {"three_rows.csv"}, "reverse.golden"},
      {"blank_separated.htm", {"three_rows.csv"}, "blank_separated.golden"},
      {"nested.htm", {"three_rows.csv", "two_rows.csv"}, "nested.golden"},
      {"unterminated.htm", {"three_rows.csv"}, "unterminated.golden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateName);
    std::vector<std::unique_ptr<TMemDataSet>> sets;
    std::vector<std::unique_ptr<TDataSource>> sources;
    std::vector<TDataSource*> given;
    for (const char* csv : c.csv) {
      sets.push_back(LoadCsvDataSet(kFixtures + csv));
      sources.push_back(std::make_unique<TDataSource>());
      sources.back()->SetName(sets.back()->Name());
      sources.back()->SetDataSet(sets.back().get());
      given.push_back(sources.back().get());
    }
    auto exchange = TTestRequest::Get();
    TTambaProcessor processor;
    processor.ProcessFile(nullptr, *exchange->request, {}, given, kFixtures + c.templateName, *exchange->response);
    EXPECT_EQ(exchange->response->Content(), ReadFile(kFixtures + c.golden));
    for (auto& s : sources) s->SetDataSet(nullptr);
  }
}

// An empty HTTPFieldPrefix means request fields are matched by their bare names. For title and
// menu the handler leaves handled as it arrived, and the expectations show that counts as handled.
TEST(template_processor, ResolutionOrderAndEscaping) {
  TTestTable books("books", {"Title"}, {{"from source"}});
  TTambaProcessor processor;
  processor.HTTPFieldPrefix = "";
  processor.OnEntry = [](TTambaProcessor&, TTambaRequest*, TTambaResponse*, const std::string& name,
                         std::string& replacement, bool& handled) {
    if (name == "title" || name == "menu") {
      replacement = "<b>entry " + name + "</b>";
    } else {
      handled = false;
    }
  };
  auto produce = [&](const std::string& text, const std::string& query, std::vector<TDataSource*> sources,
                     const std::string& host = "localhost") {
    auto exchange = TTestRequest::Get(query, host);
    std::string page = processor.ProduceText(nullptr, *exchange->request, {}, sources, text, *exchange->response);
    // Drops the page's trailing CR LF.
    return page.substr(0, page.size() - 2);
  };
  // One name in a source, the request and OnEntry: the source first, then
  // the request field, then OnEntry.
  EXPECT_EQ(produce("%Title%", "title=from+request", {&books.source}), "from source");
  EXPECT_EQ(produce("%Title%", "title=from+request", {}), "from request");
  // OnEntry's markup is kept, while source and request values are escaped.
  EXPECT_EQ(produce("%Title%", "", {}), "<b>entry title</b>");  // OnEntry's markup kept
  // With HTTP fields off, the request's title is skipped and OnEntry answers.
  processor.HandleHTTPFields = false;
  EXPECT_EQ(produce("%Title%", "title=from+request", {}), "<b>entry title</b>");
  processor.HandleHTTPFields = true;

  const struct {
    const char* text;
    const char* query;
    const char* page;
  } rows[] = {
      {"%name%", "name=%3Cscript%3Ex%3C/script%3E", "&lt;script&gt;x&lt;/script&gt;"},
      {"%#1.Title%", "", "from source"},
      {"%#Title%", "", "from source"},
      {"%#2.Title%", "", " ERROR: Field [#2.Title] not found "},
      {"%&menu%", "", "<b>entry menu</b>"},
      {"%&other%", "", "&amp;other"},
      {"%^q%", "q=%22x%22", "&quot;x&quot;"},
      {"%request.host%", "", "&lt;i&gt;h"},
      {"%Unknown%", "", " ERROR: Field [Unknown] not found "},
  };
  // With one source, #2 names nothing. %&other% is not handled, so the text itself comes back
  // escaped. %^q% reads the request parameter, and %request.host% reads the Host header, both
  // escaped.
  for (const auto& row : rows) {
    EXPECT_EQ(produce(row.text, row.query, {&books.source}, "<i>h"), row.page) << row.text;
  }
  // With no OnEntry, the processor still resolves lower-case date and time, which the bare
  // producer does not.
  processor.OnEntry = nullptr;
  EXPECT_FALSE(produce("%date%", "", {}).empty());
  EXPECT_EQ(produce("%date% %time%", "", {}).find("ERROR"), std::string::npos);
  // With prefix f_, both %name% and %^name% read f_name and ignore the plain name.
  processor.HTTPFieldPrefix = "f_";
  EXPECT_EQ(produce("%name%|%^name%", "f_name=prefixed&name=plain", {}), "prefixed|prefixed");
}

// The error names the template relative to the server root, with its quotes escaped, and the
// content type is text/html.
TEST(template_processor, AMissingTemplateIsNamedUnderTheRoot) {
  lumora::testing::TempDir dir;
  TTamba server;
  server.SetServerRoot(dir.path().string());
  auto exchange = TTestRequest::Get();
  TTambaProcessor processor;
  processor.ProcessFile(&server, *exchange->request, {}, {}, server.ServerRoot() + "pages/none.htm", *exchange->response);
  EXPECT_EQ(exchange->response->Content(), "ERROR: Cannot open file &quot;pages/none.htm&quot;");
  EXPECT_EQ(exchange->response->ContentType(), "text/html");
}

// Each test gets the shared fake module. The <#live> tag writes the live clone count, so a page
// can show its clones while it runs.
class template_queries : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetQueryCloner(&cloner_);
    processor_.OnHTMLTag = [this](TTambaProcessor&, TTambaRequest*, TTambaResponse*, TTagKind, const std::string& name,
                                  const TTagParams&, std::string& replacement) {
      if (name == "live") replacement = std::to_string(server_.LiveQueryClones());
    };
  }
  std::string Produce(const std::string& text, std::vector<TDataSource*> sources = {}, const std::string& query = "") {
    auto exchange = TTestRequest::Get(query);
    return processor_.ProduceText(&server_, *exchange->request, {&module_.module}, sources, text,
                                  *exchange->response);
  }
  TTestModule module_;
  TFakeQueryCloner cloner_;
  TTamba server_;
  TTambaProcessor processor_;
};

// On the second line the field comes first and then live gives 1. On the third, DELQUERY runs
// before <#live>, which gives 0.
TEST_F(template_queries, ClonesLiveWhileThePageUsesThem) {
  // Field tags of a line come before its custom tags: the clone serves the
  // lines after its tag.
  EXPECT_EQ(Produce("<#q Action=ADDQUERY Name=Query_list>\n%Title% <#live>\n<#q Action=DELQUERY DS=1><#live>"),
            "\r\ntitle 1 1\r\n0\r\n");
  EXPECT_EQ(server_.LiveQueryClones(), 0);
  // Without DELQUERY the page frees it at its end.
  EXPECT_EQ(Produce("<#q action=addquery Name=query_list><#live>"), "1\r\n");
  EXPECT_EQ(server_.LiveQueryClones(), 0);
  // A loop over a clone.
  EXPECT_EQ(Produce("<#q Action=ADDQUERY Name=Query_list>\n<!LOOP DS=1>%ID%,\n<!ENDLOOP>"),
            "\r\n\r\n\r\n1,\r\n\r\n2,\r\n\r\n3,\r\n\r\n\r\n\r\n");
  // DELQUERY inside the loop over the clone: the loop finishes over it and
  // the page frees it at its end.
  EXPECT_EQ(Produce("<#q Action=ADDQUERY Name=Query_list>\n<!LOOP DS=1>%ID%<#q Action=DELQUERY DS=1>\n<!ENDLOOP>"),
            "\r\n\r\n\r\n1\r\n\r\n ERROR: Field [ID] not found \r\n\r\n ERROR: Field [ID] not found \r\n\r\n\r\n\r\n");
  // After DELQUERY removes source 1 on the first pass, the loop still runs its three passes, but
  // %ID% no longer resolves. The clone is freed when the page ends.
  EXPECT_EQ(server_.LiveQueryClones(), 0);
  // An unknown query, a DS that is not a number: nothing.
  EXPECT_EQ(Produce("<#q Action=ADDQUERY Name=Nothing><#q Action=DELQUERY DS=x><#live>"), "0\r\n");
}

// Twelve clones fill the sources. The thirteenth finds no slot and is freed at once, so live shows
// 12.
TEST_F(template_queries, AThirteenthCloneIsFreedAtOnce) {
  std::string text;
  for (int i = 0; i < 13; ++i) text += "<#q Action=ADDQUERY Name=Query_list>";
  text += "<#live>";
  EXPECT_EQ(Produce(text), "12\r\n");
  EXPECT_EQ(server_.LiveQueryClones(), 0);
}

// DELQUERY on a source the caller passed in only drops it from the page, and the dataset stays
// open.
TEST_F(template_queries, ACallersSourceIsOnlyRemoved) {
  TTestTable mine("mine", {"X"}, {{"x"}});
  EXPECT_EQ(Produce("%X%\n<#q Action=DELQUERY DS=1>\n%X%", {&mine.source}),
            "x\r\n\r\n ERROR: Field [X] not found \r\n");
  EXPECT_TRUE(mine.set.Active());
}

// The hooks see each clone: the source's name followed by a count, 1 then 2 here. Each FreeQuery
// calls OnFreeQuery once.
TEST_F(template_queries, ClonesAreNamedByTheCounterAndFollowTheSourcesState) {
  std::vector<std::string> names;
  server_.OnDupQuery = [&names](TTamba&, TDataSet& query) { names.push_back(query.Name()); };
  TFakeQuery& list = module_.Query("Query_list");
  TDataSet* closed = server_.DupQuery(&list);
  ASSERT_NE(closed, nullptr);
  EXPECT_FALSE(closed->Active());
  list.Open();
  TDataSet* open = server_.DupQuery(&list);
  EXPECT_TRUE(open->Active());
  EXPECT_EQ(names, (std::vector<std::string>{"Query_list1", "Query_list2"}));
  EXPECT_EQ(server_.LiveQueryClones(), 2);
  int freed = 0;
  server_.OnFreeQuery = [&freed](TTamba&, TDataSet&) { ++freed; };
  server_.FreeQuery(closed);
  server_.FreeQuery(open);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(server_.LiveQueryClones(), 0);
  TTestTable notAQuery("plain", {"X"}, {});
  EXPECT_EQ(server_.DupQuery(&notAQuery.set), nullptr);
  EXPECT_EQ(server_.LiveQueryClones(), 0);
}

// ^t reads t from the request. Literal text and a # form naming a missing source 9 both leave the
// parameter null.
TEST_F(template_queries, AddQueryParametersComeFromTheSpecialForms) {
  // The value each clone ran with, read when the page frees it.
  std::vector<std::string> bound;
  server_.OnFreeQuery = [&bound](TTamba&, TDataSet& query) {
    const Variant& value = dynamic_cast<TFakeQuery&>(query).Params().ParamByName("title").Value();
    bound.push_back(value.IsNull() ? "(null)" : value.AsString());
  };
  EXPECT_EQ(Produce("<#q Action=ADDQUERY Name=Query_title title=^t>\n%Title%", {}, "t=wanted"),
            "\r\nby title\r\n");
  // Literal text resolves to empty, as do "#" forms that name nothing.
  Produce("<#q Action=ADDQUERY Name=Query_title title=literal>");
  Produce("<#q Action=ADDQUERY Name=Query_title title=#9.x>");
  EXPECT_EQ(bound, (std::vector<std::string>{"wanted", "(null)", "(null)"}));
}

class template_form_query : public template_queries {};

// Allowing "query_add" in lower case still admits Query_add. With en_US formats, 12/03/2005 reads
// month first. FRequired names are checked in order, and a field's Help text replaces the default
// message. Query_list exists but is not allowed, and gets the same message as a query that does
// not exist.
TEST_F(template_form_query, MessagesAndParameters) {
  processor_.AllowFormQuery("query_add");
  processor_.Formats = sys::FormatSettings::fromLocale("en_US");
  const struct {
    const char* name;
    const char* form;
    bool ran;
    const char* message;
  } rows[] = {
      {"no FRequired", "FQuery=Query_add", false, "Internal Error: Unable to get value for FRequired"},
      {"a missing field with help", "FRequired=title;id&titleHelp=Give+a+title&FQuery=Query_add", false,
       "Give a title"},
      {"a missing field", "FRequired=id;title&id=1&FQuery=Query_add", false, "ERROR: Missing Required Field [title]"},
      {"no FQuery", "FRequired=title&title=x", false, "Internal Error: Unable to get value for FQuery"},
      {"not allowed", "FRequired=title&title=x&FQuery=Query_list", false,
       "Internal Error: Unable to find query [Query_list] in datamodules"},
      {"not there", "FRequired=title&title=x&FQuery=Query_x", false,
       "Internal Error: Unable to find query [Query_x] in datamodules"},
      {"a bad date", "FRequired=title&title=x&FQuery=Query_add&price=1&day=abc", false, "ERROR: 'abc' is not a valid date"},
      {"runs", "FRequired=title&title=x&FQuery=Query_add&id=0&flag=t&price=12.5&day=12/03/2005", true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto exchange = TTestRequest::Post(row.form);
    std::string message;
    EXPECT_EQ(processor_.ExecuteFormQuery(&server_, *exchange->request, message, {&module_.module},
                                          *exchange->response),
              row.ran);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(server_.LiveQueryClones(), 0);
  }
  // Only the run that succeeded executed. Its parameters come in SQL order: id, flag, price, day,
  // title.
  const auto runs = module_.tables->Executions();
  ASSERT_EQ(runs.size(), 1u);
  const auto& p = runs[0].params;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_TRUE(p[0].second.IsNull());  // "0" for an integer: null
  EXPECT_EQ(p[1].second.AsString(), "True");
  EXPECT_DOUBLE_EQ(p[2].second.AsDouble(), 12.5);
  std::int32_t day = 0;
  // 12/03/2005 became 3 December 2005 under en_US.
  ASSERT_TRUE(TryEncodeDayNumber(2005, 12, 3, day));
  EXPECT_DOUBLE_EQ(p[3].second.AsDouble(), DateTimeFromParts(day, 0));
  EXPECT_EQ(p[4].second.AsString(), "x");
}

// For strings, "0" and "" give null. A non-numeric integer gives 0, and a smallint "0" gives null.
// Only "true" of these texts gives True. Currency rounds to four places: 1.23456 becomes 1.2346.
TEST(template_params, SetFromTextByType) {
  const sys::FormatSettings formats = sys::FormatSettings::fromLocale("en_US");
  const struct {
    TFieldType type;
    const char* text;
    const char* value;  // "(null)" for null
  } rows[] = {
      {TFieldType::ftString, "abc", "abc"},  {TFieldType::ftString, "0", "(null)"},
      {TFieldType::ftString, "", "(null)"},  {TFieldType::ftInteger, "42", "42"},
      {TFieldType::ftInteger, "x", "0"},     {TFieldType::ftSmallint, "0", "(null)"},
      {TFieldType::ftBoolean, "true", "True"}, {TFieldType::ftBoolean, "Yes", "False"},
      {TFieldType::ftBoolean, "", "False"},  {TFieldType::ftCurrency, "1.23456", "1.2346"},
      {TFieldType::ftMemo, "m", "m"},
  };
  for (const auto& row : rows) {
    TParam param("p", row.type, TParamType::ptInput);
    SetParamFromText(param, row.text, formats);
    EXPECT_EQ(param.IsNull() ? std::string("(null)") : param.Value().AsString(), row.value) << row.text;
    // The parameter keeps its declared type after the value is set.
    EXPECT_EQ(param.DataType, row.type == TFieldType::ftCurrency ? TFieldType::ftCurrency : row.type);
  }
  TParam unknown("odd", TFieldType::ftUnknown, TParamType::ptInput);
  try {
    SetParamFromText(unknown, "x", formats);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unmatched parameter type for [odd]");
  }
  TParam number("n", TFieldType::ftFloat, TParamType::ptInput);
  // A non-numeric float throws, unlike an integer, which becomes 0.
  EXPECT_ANY_THROW(SetParamFromText(number, "abc", formats));
  // A date in the profile's own order.
  TParam day("d", TFieldType::ftDate, TParamType::ptInput);
  // de_DE reads day first, so the same text is 12 March.
  SetParamFromText(day, "12/03/2005", sys::FormatSettings::fromLocale("de_DE"));
  std::int32_t march = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2005, 3, 12, march));
  EXPECT_DOUBLE_EQ(day.AsDateTime(), DateTimeFromParts(march, 0));
}

// Threads producing pages with their own fields and clones at once.
TEST_F(template_queries, ThreadsSeeOnlyTheirOwnValues) {
  constexpr int kThreads = 8;
  constexpr int kPages = 500;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPages; ++i) {
        const std::string mine = std::to_string(t) + "-" + std::to_string(i);
        const std::string page =
            Produce("%who%<#q Action=ADDQUERY Name=Query_list>\n<!LOOP DS=1>%ID%\n<!ENDLOOP>", {}, "who=" + mine);
        if (page != mine + "\r\n\r\n\r\n1\r\n\r\n2\r\n\r\n3\r\n\r\n\r\n\r\n") ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(server_.LiveQueryClones(), 0);
}

}  // namespace
}  // namespace lumora::web
