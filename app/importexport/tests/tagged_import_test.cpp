/*
 * Drives TaggedImport end to end over filter files and input files under the directory named by
 * LUMORA_IMPEXP_FIXTURES. It checks line endings and the byte order mark, record separation by the
 * sr code, tags and continuation lines, database switching, sub-filter reparsing inside a handler,
 * ImportState's table-column names, and the size limits and failure messages. Collect builds an
 * ImportState and a TaggedImport with a RecordHandler and an optional ProgressObserver. It runs
 * impByFilter once and returns the kept records with the context's result. Filters come from
 * FolderFilterRepository over filter files, or from ChangedFilter, which edits a loaded FilterDef
 * and serves it from a MemoryRowStore.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/importexport/filter_repository.h"
#include "app/importexport/filter_source.h"
#include "app/importexport/import_state.h"
#include "app/importexport/memory_row_store.h"
#include "app/importexport/table_fields.h"
#include "app/importexport/tagged_import.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

const std::string kData = LUMORA_IMPEXP_FIXTURES;
const std::string kFilters = kData + "/filters/";
const std::string kEngine = kData + "/import/engine/";

// Binary mode keeps "\r\n" and the three leading bytes of the byte order mark as they are in the
// file. The line-ending variants built from this text depend on that.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode writes each "\n" and "\r" exactly as given, so the variant files differ only in the
// bytes the test chose.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every occurrence is replaced, left to right. After each one the search resumes just past the
// inserted text, so text it inserts is never scanned again. Example: "a\r\nb" with "\r\n"→"\n"
// finds a match at 1, gives "a\nb", resumes at 2 and stops.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// Keeps the records handed over; an optional hook runs on each first.
class Recorder : public RecordHandler {
 public:
  // The hook runs before the copy is taken. Fields it rewrites are therefore what gets stored, and
  // a hook that throws leaves the record unstored.
  void HandleRecord(TaggedImport& engine, CollectedRecord& record) override {
    if (hook) hook(engine, record);
    records.push_back(record);
  }
  std::vector<CollectedRecord> records;
  std::function<void(TaggedImport&, CollectedRecord&)> hook;
};

// Keeps only the latest maximum and position; -1 shows that the engine never called that method.
class Progress : public ProgressObserver {
 public:
  void SetMaximum(int m) override { maximum = m; }
  void SetPosition(int p) override { last = p; }
  int maximum = -1, last = -1;
};

struct Outcome {
  std::vector<CollectedRecord> records;
  ImportRunResult result;
};

// With no recorder given, a local one collects the records. Each call has its own ImportState and
// engine, so runs never share state. The result is read from the context after impByFilter
// returns.
Outcome Collect(FilterRepository& filters, const std::string& filter, const std::string& path,
                Recorder* recorder = nullptr, ProgressObserver* progress = nullptr) {
  Recorder own;
  Recorder& r = recorder ? *recorder : own;
  ImportState state;
  TaggedImport engine(filters, state, r, progress);
  ImportRunContext context;
  context.filePath = path;
  context.filterName = filter;
  engine.impByFilter(context);
  return {r.records, context.result};
}

// The repository holds only this one file, and the filter name is that file's own impType, so
// callers never spell it.
Outcome CollectWith(const std::string& filterFile, const std::string& path, Recorder* recorder = nullptr) {
  FolderFilterRepository filters(std::vector<std::string>{kFilters + filterFile});
  return Collect(filters, LoadFilterSourceFile(kFilters + filterFile).impType, path, recorder);
}

// A filter of the fixtures changed in memory.
struct ChangedFilter {
  // The name is taken after the change, so an edited impType is the one the run asks for. The head
  // row is inserted before the sub rows.
  explicit ChangedFilter(const std::string& file, const std::function<void(FilterDef&)>& change) {
    FilterDef def = LoadFilterSourceFile(kFilters + file);
    change(def);
    name = def.impType;
    const RowGroup rows = FilterToRows(def, ImpTypeFields(), ImpFilterFields());
    store->InsertHead(rows.head);
    for (const Row& sub : rows.subs) store->InsertSub(sub);
  }
  // Declared before filters, so the store exists when filters binds to it during member
  // initialization.
  std::unique_ptr<MemoryRowStore> store = MakeMemoryFilterStore();
  StoreFilterRepository filters{*store};
  std::string name;
};

// The value of the first field with this name, "" when there is none.
std::string Value(const CollectedRecord& r, std::string_view field) {
  for (const CollectedField& f : r.fields)
    if (f.field == field) return f.value;
  return "<none>";
}

// One entry per record, in handover order, so the vector's length always equals the record count.
std::vector<std::string> Values(const Outcome& o, std::string_view field) {
  std::vector<std::string> out;
  for (const CollectedRecord& r : o.records) out.push_back(Value(r, field));
  return out;
}

TEST(ImportEngine, LineEndsByteOrderMarkAndJoins) {
  // Three copies of the CR LF file are written: one with LF line ends, one with CR line ends, and
  // one without its first three bytes. Each must parse exactly like the original.
  lumora::testing::TempDir dir;
  const std::string crlf = ReadBytes(kEngine + "bom_crlf.ris");
  WriteBytes(dir.file("lf.ris"), Replace(crlf, "\r\n", "\n"));
  WriteBytes(dir.file("cr.ris"), Replace(crlf, "\r\n", "\r"));
  WriteBytes(dir.file("nobom.ris"), crlf.substr(3));

  Progress progress;
  FolderFilterRepository filters(std::vector<std::string>{kFilters + "ris.filter"});
  const Outcome o = Collect(filters, "RIS -- Reference Manager", kEngine + "bom_crlf.ris", nullptr, &progress);
  ASSERT_EQ(o.result.error, "");
  ASSERT_EQ(o.records.size(), 3u);
  EXPECT_EQ(o.result.recordsHandedOver, 3);
  EXPECT_EQ(progress.maximum, 25);  // 24 lines and the end marker
  EXPECT_EQ(progress.last, 25);

  const CollectedRecord& first = o.records[0];
  // The first field is the TY line: its tag, the field name, the value, and complex set to false.
  EXPECT_EQ(first.fields[0], (CollectedField{"TY  -", "Reference Type", "JOUR", false}));
  EXPECT_EQ(first.line, 1);
  EXPECT_EQ(Value(first, "Authors"), "Smith, James; Jones, A. B.");
  EXPECT_EQ(Value(first, "Title"), "A title that is continued over two lines");
  // Continuation lines are joined with "\r\n". Because the LF and CR variants below must give
  // equal fields, that join does not depend on the file's own line ends.
  EXPECT_EQ(Value(first, "Abstract"), "First line of the abstract.\r\nSecond line of the abstract.");
  EXPECT_EQ(Value(first, "Keywords"), "mice; genes");
  // A complex value is kept once per distinct value.
  EXPECT_EQ(Value(first, kComplexFieldMarker), "J. Biol. Chem., 12:33-40");
  // Only one field of the record is flagged complex.
  EXPECT_EQ(std::count_if(first.fields.begin(), first.fields.end(), [](auto& f) { return f.complex; }), 1);
  EXPECT_EQ(first.rawLines.back(), "ER  - ");
  EXPECT_EQ(first.filter, "RIS -- Reference Manager");
  EXPECT_EQ(first.subFilter, "Journal Article");

  // The excluded tag takes its continuation with it.
  const CollectedRecord& second = o.records[1];
  EXPECT_EQ(second.line, 15);
  EXPECT_EQ(second.rawLines.front(), "TY  - BOOK");
  EXPECT_EQ(Value(second, "Title"), "A book");
  EXPECT_EQ(Value(second, kExcludeTaggedField), "17 some text of the excluded tag");

  // Each variant is compared field for field, raw line for raw line and by start line against the
  // original run.
  for (const char* other : {"lf.ris", "cr.ris", "nobom.ris"}) {
    const Outcome same = CollectWith("ris.filter", dir.file(other));
    ASSERT_EQ(same.records.size(), 3u) << other;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(same.records[i].fields, o.records[i].fields) << other;
      EXPECT_EQ(same.records[i].rawLines, o.records[i].rawLines) << other;
      EXPECT_EQ(same.records[i].line, o.records[i].line) << other;
    }
  }
}

TEST(ImportEngine, RecordSeparation) {
  struct Case {
    const char* filter;
    const char* file;
    std::vector<std::string> titles;
    std::vector<std::string> firstRawLines;
  } cases[] = {
      // sr "0": three empty lines act as one; the last record has no empty
      // line after it.
      {"refer.filter", "blank_lines.refer", {"First", "Second"}, {"%0 Journal Article", "%0 Journal Article"}},
      // sr "1": the separator line belongs to no record.
      {"separator.filter", "separated.txt", {"One", "Two"}, {"AU: Smith, J.", "AU: Brown, C."}},
      // sr "2": the first PMID line does not end an empty record.
      {"medline.filter", "medline.txt", {"A title continued here", "Second"}, {"", "PMID- 2"}},
      // sr "3": the next record's tag line ends a record and starts the next.
      {"ris.filter", "last_tag.ris", {"One", "Two"}, {"TY  - JOUR", "TY  - BOOK"}},
  };
  // For each case: no error, the titles in order, each record's first raw line, and no raw line
  // equal to the "----" separator.
  for (const Case& c : cases) {
    const Outcome o = CollectWith(c.filter, kEngine + c.file);
    EXPECT_EQ(o.result.error, "") << c.file;
    EXPECT_EQ(Values(o, "Title"), c.titles) << c.file;
    std::vector<std::string> firsts;
    for (const CollectedRecord& r : o.records) firsts.push_back(r.rawLines.front());
    EXPECT_EQ(firsts, c.firstRawLines) << c.file;
    for (const CollectedRecord& r : o.records)
      for (const std::string& raw : r.rawLines) EXPECT_NE(raw, "----") << c.file;
  }
  // With sr "3", the closing "ER  - " line stays in the record it closes.
  EXPECT_EQ(CollectWith("ris.filter", kEngine + "last_tag.ris").records[0].rawLines.back(), "ER  - ");

  // An unknown "pf" label for "ap" "1" is named once when the run starts.
  ChangedFilter pf("refer.filter", [](FilterDef& f) { f.codes.ap = "1", f.codes.pf = "Nowhere"; });
  // The log holds exactly this one line for the whole run.
  EXPECT_EQ(Collect(pf.filters, pf.name, kEngine + "blank_lines.refer").result.log,
            (std::vector<std::string>{"Warning: the data field \"Nowhere\" for parenthetical author data is "
                                      "unknown; that data is discarded."}));

  // Any other sr never ends a record: nothing is handed over.
  ChangedFilter other("refer.filter", [](FilterDef& f) { f.codes.sr = "7"; });
  const Outcome none = Collect(other.filters, other.name, kEngine + "blank_lines.refer");
  EXPECT_EQ(none.result.error, "");
  EXPECT_TRUE(none.records.empty());
}

TEST(ImportEngine, TagsAndContinuationLines) {
  FolderFilterRepository filters(std::vector<std::string>{kFilters + "refer.filter"});
  Progress progress;
  // The filter is named directly here instead of through CollectWith.
  const Outcome refer = Collect(filters, "Refer -- Test", kEngine + "blank_lines.refer", nullptr, &progress);
  ASSERT_EQ(refer.records.size(), 2u);
  EXPECT_EQ(progress.maximum, 12);  // 13 lines, the three empty ones read as one, and the end marker
  // After a line of 60 characters an author line continues that author;
  // after a short one it is the next author.
  EXPECT_EQ(Value(refer.records[1], "Authors"),
            "Averylongfamilyname-Withadoublebarrelledsurname, Jonathan Peter; Short, Name; Other, Name");
  // "%AI" is longer than "%A": its line goes to its own field only.
  EXPECT_EQ(Value(refer.records[1], "Custom 1"), "0000-0001");

  // The medline filter has an excluded tag, continuation lines and a tag given as an expression.
  const Outcome medline = CollectWith("medline.filter", kEngine + "medline.txt");
  ASSERT_EQ(medline.records.size(), 2u);
  const CollectedRecord& r = medline.records[0];
  EXPECT_EQ(Value(r, "Abstract"), "Abstract line one\r\nline two");
  EXPECT_EQ(Value(r, "Authors"), "Smith J; Jones A");  // the excluded tag's lines join nothing else
  EXPECT_EQ(Value(r, kExcludeTaggedField), "Copyright line one copyright continued");
  EXPECT_EQ(Value(r, "Notes"), "a note");  // a tag given as an expression
  EXPECT_EQ(Value(r, "Custom 2"), "1");
}

TEST(ImportEngine, SameTagInTwoFieldsAndLinePreparation) {
  // The filter is renamed to "MARC XML -- Test", and so are its sub-filters, so that name still
  // finds them. "%T" is mapped a second time, to "Custom 4", in the first sub-filter.
  ChangedFilter marc("refer.filter", [](FilterDef& f) {
    f.impType = "MARC XML -- Test";
    f.subFilters[0].codes.fieldMap.push_back({"Custom 4", "%T"});
    for (SubFilterDef& s : f.subFilters) s.impType = f.impType;
  });
  lumora::testing::TempDir dir;
  // "&AMP;lt;" is expected to come back as "<": an upper-case "&AMP;" becomes "&", and the "&lt;"
  // that this forms is decoded too. The lone byte 0xE9 is not valid UTF-8 and is expected as UTF-8
  // C3 A9.
  WriteBytes(dir.file("in.txt"), "%A Smith, J.\n%T a &AMP;lt;b&gt; &apos;c&apos;\n%K caf\xE9\n");
  const Outcome o = Collect(marc.filters, marc.name, dir.file("in.txt"));
  ASSERT_EQ(o.records.size(), 1u);
  EXPECT_EQ(Value(o.records[0], "Title"), "a <b> 'c'");
  // Both fields mapped to "%T" receive the same prepared value.
  EXPECT_EQ(Value(o.records[0], "Custom 4"), "a <b> 'c'");
  EXPECT_EQ(Value(o.records[0], "Keywords"), "caf\xC3\xA9");  // a Windows-1252 line
}

TEST(ImportEngine, DatabaseIdentificationSwitchesFilters) {
  FolderFilterRepository filters(kFilters);
  // Identify matches the database value exactly and returns every filter with that vendor and
  // database.
  EXPECT_EQ(filters.Identify("VN  -", "Vendor X", "DB  -", "DB3"),
            (std::vector<std::string>{"Vendor X -- DB3a", "Vendor X -- DB3b"}));
  EXPECT_TRUE(filters.Identify("VN  -", "Vendor X", "DB  -", "DB%").empty());  // no wildcards

  // The run starts on DB1, and the file's database lines make it switch part way through.
  const Outcome o = Collect(filters, "Vendor X -- DB1", kEngine + "two_databases.txt");
  ASSERT_EQ(o.result.error, "");
  std::vector<std::string> used;
  for (const CollectedRecord& r : o.records) used.push_back(r.filter);
  // DB3 names two filters: the run keeps DB2.
  EXPECT_EQ(used, (std::vector<std::string>{"Vendor X -- DB1", "Vendor X -- DB1", "Vendor X -- DB2",
                                            "Vendor X -- DB2"}));
  EXPECT_EQ(Values(o, "Title"), (std::vector<std::string>{"First", "Second", "Third", "Fourth"}));
  // The lines read before the switch are parsed again with the new map.
  EXPECT_EQ(Value(o.records[2], "Publisher"), "Vendor X");
  EXPECT_EQ(Value(o.records[2], "Custom 3"), "DB2");
}

TEST(ImportEngine, SubFiltersFieldMapAndHandlerReparse) {
  FolderFilterRepository filters(std::vector<std::string>{kFilters + "ris.filter"});
  std::vector<std::string> keys;
  // SubFilters lists the sub-filters of a filter; FindSub reports an absent reference type as
  // false.
  for (const SubFilterDef& s : filters.SubFilters("RIS -- Reference Manager")) keys.push_back(s.refType);
  EXPECT_EQ(keys, (std::vector<std::string>{"Book", "Journal Article"}));  // key order, not file order
  EXPECT_FALSE(filters.FindSub("RIS -- Reference Manager", "Thesis"));

  Recorder recorder;
  std::vector<std::string> mapTags, complexKeys;
  // On the first record the hook records the engine's field map and complex keys. For a BOOK
  // record it switches to the "Book" sub-filter and reparses the raw lines. Because the hook runs
  // before Recorder copies the record, the reparsed fields and the new sub-filter name are what
  // get kept.
  recorder.hook = [&](TaggedImport& engine, CollectedRecord& record) {
    if (mapTags.empty()) {
      for (const FieldMapEntry& e : engine.FieldMap()) mapTags.push_back(e.tag + "=" + e.field);
      for (const ComplexKey& k : engine.ComplexKeys()) complexKeys.push_back(k.key);
    }
    if (Value(record, "Reference Type") == "BOOK" && engine.UseSubFilter("Book")) {
      record.fields = engine.reParseRec(record.rawLines);
      record.subFilter = engine.CurrentSubFilter().refType;
    }
  };
  const Outcome o = CollectWith("ris.filter", kEngine + "bom_crlf.ris", &recorder);
  ASSERT_EQ(o.records.size(), 3u);
  // Field map entries keep the filter's order, so two tags mapped to "Authors" appear as two
  // separate entries.
  EXPECT_EQ(mapTags.front(), "TY  -=Reference Type");
  EXPECT_EQ(mapTags[1], "AU  -=Authors");
  EXPECT_EQ(mapTags[2], "A1  -=Authors");
  EXPECT_EQ(mapTags.back(), "ID  -=Exclude Tagged Field");
  // Only "SO  -" is a complex key in this filter.
  EXPECT_EQ(complexKeys, (std::vector<std::string>{"SO  -"}));
  EXPECT_EQ(o.records[1].subFilter, "Book");
  EXPECT_EQ(Value(o.records[1], "Authors"), "Brown, C.");
  EXPECT_EQ(Value(o.records[1], "Reference Type"), "BOOK");  // the next record's first line is not in it
  // The switch holds for the records after it.
  EXPECT_EQ(o.records[2].subFilter, "Book");

  // Without defRefType the run starts on the first sub-filter in key order.
  ChangedFilter noDefault("ris.filter", [](FilterDef& f) { f.defRefType.clear(); });
  Recorder first;
  std::string start;
  // The hook overwrites start on each record. Since nothing switches sub-filters here, every
  // record reports the one the run started on.
  first.hook = [&](TaggedImport& engine, CollectedRecord&) { start = engine.CurrentSubFilter().refType; };
  Collect(noDefault.filters, noDefault.name, kEngine + "last_tag.ris", &first);
  EXPECT_EQ(start, "Book");
}

TEST(ImportEngine, ColumnsOfGenericFieldNames) {
  lumora::testing::TempDir dir;
  // The two files list field names in matching order, in the folder given to SetRefTypesDir.
  WriteBytes(dir.file("generic.txt"), "Authors\r\nSecondary Title\r\nLabel\r\n");
  WriteBytes(dir.file("genFldName.txt"), "Authors\r\nSec_title\r\nRef_label\r\n");
  ImportState state;
  state.SetRefTypesDir(dir.path().string());
  struct Case {
    const char* name;
    bool web;
    const char* column;
  } cases[] = {
      {"secondary title", false, "sec_title"}, {"Reference Type", false, "ref_type"},
      {"Document", false, "custom_1"},         {"Document", true, "ref_doc"},
      {"Label", false, "ref_label"},           {"Label", true, "label"},
      {"Isbn", true, "isbn_issn"},             {"Secondary Title", true, "sec_title"},
  };
  // Names are matched without regard to case ("secondary title"). The web flag picks a different
  // column for some names, such as Document and Label. Found names write nothing to the log.
  for (const Case& c : cases) EXPECT_EQ(state.returnTabFldName(c.name, c.web), c.column) << c.name;
  EXPECT_TRUE(state.Log().lines.empty());

  ImportState missing;
  missing.SetRefTypesDir(dir.file("none"));
  // Without the files, the lookup falls back to "custom_1" and writes one log line.
  EXPECT_EQ(missing.returnTabFldName("Authors"), "custom_1");
  EXPECT_EQ(missing.Log().lines.size(), 1u);
}

TEST(ImportEngine, LimitsAndFailures) {
  lumora::testing::TempDir dir;
  const std::string good = "TY  - JOUR\nTI  - One\nER  - \n\nTY  - JOUR\nTI  - Two\nER  - \n\n";
  // A line of exactly the limit is read; one byte more stops the run.
  const std::string atLimit = "N1  - " + std::string(kMaxImportLineBytes - 6, 'x');
  WriteBytes(dir.file("long.ris"), good + "TY  - JOUR\n" + atLimit + "\nER  - \n");
  const Outcome read = CollectWith("ris.filter", dir.file("long.ris"));
  EXPECT_EQ(read.result.error, "");
  ASSERT_EQ(read.records.size(), 3u);
  // The Notes value is the line without its six-byte tag.
  EXPECT_EQ(Value(read.records[2], "Notes").size(), kMaxImportLineBytes - 6);

  WriteBytes(dir.file("big.ris"), good + "TY  - JOUR\n" + atLimit + "y\nER  - \n");
  const Outcome big = CollectWith("ris.filter", dir.file("big.ris"));
  EXPECT_EQ(big.result.error,
            dir.file("big.ris") + ":10: the line is longer than 1048576 bytes; the import stopped.");
  EXPECT_EQ(big.result.recordsHandedOver, 2);
  EXPECT_EQ(big.records.size(), 2u);

  // A record of raw lines up to the limit is read; one byte more stops it
  // at its last line.
  const std::string line(kMaxImportLineBytes - 1, 'z');
  const auto writeRecordFile = [&](std::size_t extra) {
    std::ofstream out(dir.file("record.ris"), std::ios::binary);
    out << good << "TY  - JOUR\nN1  - note\n";
    std::size_t bytes = 20 + 6;  // with the closing "ER  - "
    int lines = 10;
    // Whole filler lines are added while they fit. The padding line written after them is then
    // shorter than a filler line, so only the record limit, never the line limit, can stop the
    // run. With extra 0 the record holds exactly kMaxImportRecordBytes bytes; with extra 1 it
    // holds one byte more.
    while (bytes + line.size() <= kMaxImportRecordBytes) {
      out << line << "\n";
      bytes += line.size();
      ++lines;
    }
    out << std::string(kMaxImportRecordBytes - bytes + extra, 'w') << "\nER  - \n";
    // lines+1 is the padding line and lines+2 is the closing "ER  - " line, which the error names.
    return lines + 2;  // the line of "ER  - "
  };
  // These records are counted, not kept.
  struct Counter : RecordHandler {
    void HandleRecord(TaggedImport&, CollectedRecord&) override {}
  } counter;
  FolderFilterRepository ris(std::vector<std::string>{kFilters + "ris.filter"});
  // Each run gets a fresh ImportState and engine, because an engine allows only one impByFilter
  // call.
  const auto run = [&] {
    ImportState state;
    TaggedImport engine(ris, state, counter);
    ImportRunContext context;
    context.filePath = dir.file("record.ris");
    context.filterName = "RIS -- Reference Manager";
    engine.impByFilter(context);
    return context.result;
  };
  writeRecordFile(0);
  const ImportRunResult full = run();
  EXPECT_EQ(full.error, "");
  EXPECT_EQ(full.recordsHandedOver, 3);
  const int last = writeRecordFile(1);
  const ImportRunResult over = run();
  EXPECT_EQ(over.error, dir.file("record.ris") + ":" + std::to_string(last) +
                            ": the record is larger than 16777216 bytes; the import stopped.");
  EXPECT_EQ(over.recordsHandedOver, 2);

  // An unknown filter changes nothing; a missing file names itself.
  Recorder recorder;
  FolderFilterRepository filters(kFilters);
  const Outcome unknown = Collect(filters, "No such filter", dir.file("long.ris"), &recorder);
  // An unknown filter fails before any record is read, so nothing is handed over.
  EXPECT_EQ(unknown.result.error, "\"No such filter\" is not available.");
  EXPECT_EQ(unknown.result.recordsHandedOver, 0);
  const Outcome missing = Collect(filters, "Refer -- Test", dir.file("none.txt"));
  EXPECT_NE(missing.result.error.find("none.txt"), std::string::npos);
  // A device path is refused with this message instead of being read.
  EXPECT_EQ(Collect(filters, "Refer -- Test", "/dev/zero").result.error,
            "/dev/zero: the file cannot be read: it is not a regular file.");

  // A handler's failure ends the run with the file and the line.
  Recorder failing;
  failing.hook = [](TaggedImport&, CollectedRecord& r) {
    if (Value(r, "Title") == "Two") throw std::runtime_error("the table is locked");
  };
  const Outcome failed = CollectWith("ris.filter", dir.file("long.ris"), &failing);
  EXPECT_EQ(failed.result.error, dir.file("long.ris") + ":8: the table is locked");
  EXPECT_EQ(failed.result.recordsHandedOver, 1);

  // One run per engine object.
  ImportState state;
  TaggedImport engine(filters, state, recorder);
  ImportRunContext context;
  context.filePath = dir.file("long.ris");
  context.filterName = "RIS -- Reference Manager";
  engine.impByFilter(context);
  // A second impByFilter on the same engine throws std::logic_error.
  EXPECT_THROW(engine.impByFilter(context), std::logic_error);
}

}  // namespace
}  // namespace lumora::importexport
