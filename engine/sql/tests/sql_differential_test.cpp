// Our SQL engine against SQLite on the same random tables: a corpus of
// hand-written statements (the regression cases among them) and statements
// from a seeded grammar, SELECT and data changes, within the forms where
// both engines must agree. The deliberate differences of our dialect have
// their own tests (sql_dialect_test.cpp).
//
// LUMORA_SQL_DIFF_SEED and LUMORA_SQL_DIFF_QUERIES set the seed of the
// tables and of the generated statements and how many are generated, for
// long runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/tests/sql_differential_helpers.h"

namespace lumora::testing {
namespace {

// Seed of the tables and the generated statements when LUMORA_SQL_DIFF_SEED is unset. The same
// seed gives the same rows in t1, t2, t3 and m and the same generated statements, so a reported
// seed replays a run.
constexpr std::uint32_t kDefaultSeed = 20261214;
// Generated SELECTs per run when LUMORA_SQL_DIFF_QUERIES is unset. The fault-case test runs a
// third of this count and the data-change test a fifth, each at least one.
constexpr int kDefaultQueries = 600;

// The variable is read in base 10. A text that does not begin with a number makes strtoul give 0,
// which is then used as the seed like any other value.
std::uint32_t Seed() {
  const char* text = std::getenv("LUMORA_SQL_DIFF_SEED");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : kDefaultSeed;
}

// atoi gives 0 for a text that is not a number, so no generated SELECT runs at all. The fault-case
// and change tests still run one each, since they take the maximum with 1.
int QueryCount() {
  const char* text = std::getenv("LUMORA_SQL_DIFF_QUERIES");
  return text != nullptr ? std::atoi(text) : kDefaultQueries;
}

// ---- the tables ----
//
// t1, t2, t3 and the scratch table w share one shape:
//   ID INTEGER (unique), K INTEGER (0-6), S CHAR(12) (words, mixed case,
//   never empty), F FLOAT (quarters), D DATE, B BOOLEAN, and the columns
//   only aggregates and COALESCE read, N INTEGER and G FLOAT, NULL in about
//   a third of the rows.
// t1: primary key ID, indexes on K and S. t2: no primary key, indexes on K
// and on S without case. t3: primary key ID, index on D. w: no index.

const char* const kWords[] = {"apple", "Apple", "APPLE", "banana", "Banana", "cherry", "date",  "Date",
                              "elder", "fig",   "grape", "Grape",  "kiwi",   "lemon",  "mango", "abc",
                              "Abc",   "ab",    "b",     "ba",     "cab",    "a_b",    "x%y",   "nana"};

// The one column list shared by t1, t2, t3 and w, in the same order, so INSERT INTO w SELECT *
// FROM t1 lines up column for column. SQLite's list in MakeTables maps CHAR and DATE to TEXT,
// FLOAT to REAL and BOOLEAN to INTEGER.
std::string Columns() {
  return "ID INTEGER, K INTEGER, S CHAR(12), F FLOAT, D DATE, B BOOLEAN, N INTEGER, G FLOAT";
}

// Every value comes from the shared generator, which is drawn in a fixed order: table by table,
// then row by row. Each engine gets the same INSERT text, so both hold identical rows. The
// statements that tests draw later from this generator therefore depend on every draw made here.
void MakeTables(DiffEngines& engines, std::mt19937& random) {
  // ours and theirs are the index statements for each engine; for w both are empty, so no index is
  // made. t2's NOCASE index maps to SQLite's COLLATE NOCASE on the indexed column.
  struct Table {
    const char* name;
    int rows;
    const char* ours;    // key and index statements
    const char* theirs;  // SQLite's
  } tables[] = {
      {"t1", 24, "CREATE INDEX t1K ON t1 (K); CREATE INDEX t1S ON t1 (S)", "CREATE INDEX t1K ON t1 (K); CREATE INDEX t1S ON t1 (S)"},
      {"t2", 16, "CREATE INDEX t2K ON t2 (K); CREATE NOCASE INDEX t2S ON t2 (S)",
       "CREATE INDEX t2K ON t2 (K); CREATE INDEX t2S ON t2 (S COLLATE NOCASE)"},
      {"t3", 8, "CREATE INDEX t3D ON t3 (D)", "CREATE INDEX t3D ON t3 (D)"},
      {"w", 0, "", ""},
  };
  for (const Table& table : tables) {
    const std::string name = table.name;
    // Only t1 and t3 have a primary key on ID. t2 and w accept duplicate IDs, so an INSERT into w
    // that copies rows may repeat an ID.
    const bool primary = name == "t1" || name == "t3";
    std::string ours = "CREATE TABLE " + name + " (" + Columns() + (primary ? ", PRIMARY KEY (ID)" : "") + ")";
    std::string theirs = "CREATE TABLE " + name +
                         " (ID INTEGER" + (primary ? " PRIMARY KEY" : "") +
                         ", K INTEGER, S TEXT, F REAL, D TEXT, B INTEGER, N INTEGER, G REAL)";
    // Both fails the test on any error from either engine, so a table that does not create stops
    // the run here.
    engines.Both(ours, theirs);
    // w's empty index text is skipped rather than run as an empty script.
    if (*table.ours != 0) engines.Both(table.ours, table.theirs);
    std::vector<int> ids;
    // The IDs 1..rows are shuffled, so the rows go in in an order unrelated to ID. A result whose
    // order is not set by ORDER BY cannot then match merely by insertion order.
    for (int i = 1; i <= table.rows; ++i) ids.push_back(i);
    std::shuffle(ids.begin(), ids.end(), random);
    std::string inserts;
    for (int id : ids) {
      char date[16];
      // Years run 2000-2030, months 1-12 and days 1-28, so every date exists in every month. For
      // example, draws of 5, 1 and 27 give 2005-02-28.
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2000 + static_cast<int>(random() % 31),
                    1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
      char f[32];
      // F is a quarter from -10 to 10: a draw of 0..80, minus 40, divided by 4. For example, 43
      // gives 3/4 = 0.75. Quarters are exact in binary, so both engines store the same double.
      std::snprintf(f, sizeof f, "%.2f", (static_cast<int>(random() % 81) - 40) / 4.0);
      char g[32];
      // G is a quarter from -2.5 to 7.5 (a draw of 0..40, minus 10, over 4).
      std::snprintf(g, sizeof g, "%.2f", (static_cast<int>(random() % 41) - 10) / 4.0);
      // N and G are each NULL with a chance of one in three. A NULL N draws no value, so it shifts
      // every later draw.
      const bool nullN = random() % 3 == 0;
      const bool nullG = random() % 3 == 0;
      // One INSERT per row: K 0..6, S one of the words, B TRUE or FALSE, N from -5 to 14 or NULL,
      // G the formatted quarter or NULL.
      inserts += "INSERT INTO " + name + " VALUES (" + std::to_string(id) + ", " + std::to_string(random() % 7) +
                 ", '" + kWords[random() % std::size(kWords)] + "', " + f + ", '" + date + "', " +
                 (random() % 2 ? "TRUE" : "FALSE") + ", " +
                 (nullN ? std::string("NULL") : std::to_string(static_cast<int>(random() % 20) - 5)) + ", " +
                 (nullG ? std::string("NULL") : std::string(g)) + ");\n";
    }
    // A table with no rows (w) builds no text, so nothing runs. Otherwise all rows of the table go
    // to each engine as one ;-separated script.
    if (!inserts.empty()) engines.Both(inserts, inserts);
  }
}


// m: the texts of the memo and long-text cases, filled from a random
// source of its own so that the other tables and the statements generated
// over them stay as they were for a seed.
//   ID INTEGER (primary key), K INTEGER (0-6), S CHAR(12) (words, never
//   empty), M MEMO (NULL in about a fifth of the rows; words with CR LF, LF
//   or CR between some of them; every third text longer than 255 bytes),
//   D DATE.
const char* const kLineBreaks[] = {" ", " ", " ", "\r\n", "\n", "\r"};

// One text in three has 50-89 words, the others 1-6. Each gap is a space in half the draws (three
// of the six entries in kLineBreaks) and otherwise CR LF, LF or CR.
std::string MemoText(std::mt19937& random) {
  // The ternary's condition is drawn before the word count, whichever branch is taken.
  const int words = random() % 3 == 0 ? 50 + static_cast<int>(random() % 40) : 1 + static_cast<int>(random() % 6);
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += kLineBreaks[random() % std::size(kLineBreaks)];
    text += kWords[random() % std::size(kWords)];
  }
  // The words hold no apostrophe, so the caller can quote the text with single quotes without
  // escaping.
  return text;
}

void MakeMemoTable(DiffEngines& engines, std::uint32_t seed) {
  // m has its own generator, seeded from the test seed mixed with a constant. Its rows follow the
  // seed without drawing from the shared generator, which MakeTables and the tests use.
  std::mt19937 random(seed ^ 0x6d656d6fU);
  // ID INTEGER PRIMARY KEY in SQLite matches our key on ID. MEMO maps to TEXT.
  engines.Both("CREATE TABLE m (ID INTEGER, K INTEGER, S CHAR(12), M MEMO, D DATE, PRIMARY KEY (ID))",
               "CREATE TABLE m (ID INTEGER PRIMARY KEY, K INTEGER, S TEXT, M TEXT, D TEXT)");
  std::string inserts;
  // Sixteen rows with IDs 1..16 in order. Each row's date is drawn first, then whether the memo is
  // NULL, then its text, K and S.
  for (int id = 1; id <= 16; ++id) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2000 + static_cast<int>(random() % 31),
                  1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
    // The memo is NULL with a chance of one in five. Otherwise it is a quoted text whose gaps may
    // hold CR and LF bytes inside the literal.
    const std::string memo = random() % 5 == 0 ? std::string("NULL") : "'" + MemoText(random) + "'";
    inserts += "INSERT INTO m VALUES (" + std::to_string(id) + ", " + std::to_string(random() % 7) + ", '" +
               kWords[random() % std::size(kWords)] + "', " + memo + ", '" + date + "');\n";
  }
  engines.Both(inserts, inserts);
}

// ---- the generator ----

// One generated SELECT, kept in parts so that a mismatch can be reduced.
struct Query {
  // removable false marks an item that an ORDER BY key, a HAVING or the column shape of a UNION
  // depends on. Reduce never drops it.
  struct Item {
    std::string text;
    bool removable = true;
  };
  // Set by the generators and cleared by Reduce; Part writes it as SELECT DISTINCT.
  bool distinct = false;
  std::vector<Item> items;
  std::string from;
  // Each entry is one condition; Part joins them with AND after WHERE, and none means no WHERE.
  std::vector<std::string> where;  // conjuncts
  std::string groupBy;
  std::string having;
  // Each pair is an index into items (0-based) and whether the key is descending. Text writes the
  // index as a 1-based column number.
  std::vector<std::pair<int, bool>> order;  // item index, descending
  bool noCase = false;
  // -1 means no TOP; 0 and above is written as TOP n after the ORDER BY.
  int top = -1;
  bool noJoinOptimize = false;
  // unions and unionAll run in parallel: unionAll[i] picks the keyword written before unions[i].
  // Only Part() of each union part is used, so its own order and top are never written.
  std::vector<Query> unions;  // further parts, each after UNION or UNION ALL
  std::vector<bool> unionAll;

  // Gives the body of one SELECT, without ORDER BY, TOP or NOJOINOPTIMIZE, which only the whole
  // query carries. For example, items x.K and x.S, from t1 x and conjuncts a and b give "SELECT
  // x.K, x.S FROM t1 x WHERE a AND b".
  std::string Part() const {
    std::string text = std::string("SELECT ") + (distinct ? "DISTINCT " : "");
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i].text;
    text += " FROM " + from;
    for (std::size_t i = 0; i < where.size(); ++i) text += (i ? " AND " : " WHERE ") + where[i];
    if (!groupBy.empty()) text += " GROUP BY " + groupBy;
    if (!having.empty()) text += " HAVING " + having;
    return text;
  }
  // The union parts come first, then the ORDER BY column numbers, NOCASE after the last key, TOP
  // and NOJOINOPTIMIZE, in that order. For example, order (1, desc), (0, asc) with noCase and top
  // 3 ends in " ORDER BY 2 DESC, 1 NOCASE TOP 3".
  std::string Text() const {
    std::string text = Part();
    for (std::size_t i = 0; i < unions.size(); ++i) text += (unionAll[i] ? " UNION ALL " : " UNION ") + unions[i].Part();
    for (std::size_t i = 0; i < order.size(); ++i) {
      text += (i ? ", " : " ORDER BY ") + std::to_string(order[i].first + 1) + (order[i].second ? " DESC" : "");
    }
    if (!order.empty() && noCase) text += " NOCASE";
    if (top >= 0) text += " TOP " + std::to_string(top);
    if (noJoinOptimize) text += " NOJOINOPTIMIZE";
    return text;
  }
  // Passes the ordered item indices to CompareResults, which checks rows in the order of those
  // columns. The descending flags are not passed on.
  DiffOrder Order() const {
    DiffOrder result;
    for (const auto& item : order) result.Keys.push_back(item.first);
    result.NoCase = noCase;
    return result;
  }
};

// Builds random statements over t1..t3, m and w. Each choice draws from the referenced generator.
// Each test builds a new fixture, so each Generator starts from the state MakeTables left for the
// seed.
class Generator {
 public:
  explicit Generator(std::mt19937& random) : random_(random) {}

  // Result is 0..n-1 by remainder. n must be at least 1, since a zero n would divide by zero.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  // True for draws 0..percent-1 of 100; for example, Chance(30) holds for 30 draws in 100.
  bool Chance(int percent) { return Pick(100) < percent; }
  // Decimal text of a value 0..n-1; for example, Number(7) gives "0" to "6".
  std::string Number(int n) { return std::to_string(Pick(n)); }
  // Only t1, t2 or t3; w and m are never chosen here.
  std::string Table() { return "t" + std::to_string(1 + Pick(3)); }

  // A comparison on the columns of alias that never hold NULL; subSelect:
  // IN (SELECT ...) may come (a JOIN ... ON takes none).
  std::string Comparison(const std::string& a, bool subSelect = true) {
    // Comparison operators; one is drawn on every call, also for the cases that ignore it, which
    // keeps the draw sequence the same for every case.
    static const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    static const char* patterns[] = {"'a%'", "'%a'", "'_a%'", "'%an%'", "'A%'", "'%e'", "'b_'", "'%'"};
    static const char* floats[] = {"0", "2.5", "-1.25", "4", "-7.5"};
    static const char* dates[] = {"'2005-06-15'", "'2010-01-01'", "'2015-12-31'", "'2020-03-01'", "'2028-07-04'"};
    const std::string op = ops[Pick(6)];
    // With subSelect there are 14 choices: 12 reaches the POS default and 13 the IN (SELECT ...).
    // Without it only 0..11 are drawn, so a JOIN ... ON never gets a sub-select or a POS.
    switch (Pick(subSelect ? 14 : 12)) {
      case 0:
        return a + ".K " + op + " " + Number(7);
      case 1:
        return a + ".ID " + op + " " + Number(25);
      case 2:
        return a + ".F " + op + " " + floats[Pick(5)];
      case 3:
        return a + ".S " + op + " '" + kWords[Pick(static_cast<int>(std::size(kWords)))] + "'";
      case 4:
        // The patterns mix cases, _ and %. kWords also holds "a_b" and "x%y", whose _ and % are
        // matched as wildcards by both engines.
        return a + ".S" + (Chance(30) ? " NOT LIKE " : " LIKE ") + patterns[Pick(8)];
      case 5:
        // The lower bound is 0..3 and the upper 2..6, so the lower may exceed the upper. For
        // example, BETWEEN 3 AND 2 matches no row in either engine.
        return a + ".K" + (Chance(30) ? " NOT BETWEEN " : " BETWEEN ") + Number(4) + " AND " + std::to_string(2 + Pick(5));
      case 6:
        // Three IDs from 0..24, which may repeat or lie outside a table's IDs.
        return a + ".ID" + (Chance(30) ? " NOT IN (" : " IN (") + Number(25) + ", " + Number(25) + ", " + Number(25) + ")";
      case 7:
        return a + ".D " + op + " " + dates[Pick(5)];
      case 8:
        // B is read alone as a condition or compared with a Boolean constant.
        return Chance(50) ? a + ".B" : a + ".B = " + (Chance(50) ? "TRUE" : "FALSE");
      case 9:
        // YEAR or MONTH and the kind of constant are drawn independently. MONTH may therefore meet
        // a year such as 2017 and match nothing.
        return "EXTRACT(" + std::string(Chance(50) ? "YEAR" : "MONTH") + " FROM " + a + ".D) " + op + " " +
               std::to_string(Chance(50) ? 2000 + Pick(31) : 1 + Pick(12));
      case 10:
        // UPPER is compared with one fixed word. LENGTH is compared with 0..6, and the words are
        // 1-6 bytes long.
        return Chance(50) ? "UPPER(" + a + ".S) = 'APPLE'" : "LENGTH(" + a + ".S) " + op + " " + Number(7);
      case 11:
        // K + ID lies between 1 and 30 for t1, so constants 0..29 split the rows.
        return a + ".K + " + a + ".ID " + op + " " + Number(30);
      case 13:
        // The sub-select reads K from any of t1..t3 under alias s, filtered on s.ID against 0..11.
        // K is never NULL, so NOT IN gives the same answer in both engines.
        return a + ".K" + (Chance(40) ? " NOT IN " : " IN ") + "(SELECT s.K FROM " + Table() + " s WHERE s.ID " + op +
               " " + Number(12) + ")";
      default:
        return "POS('" + std::string(Chance(50) ? "a" : "an") + "' IN " + a + ".S) " + op + " " + Number(3);
    }
  }

  // At depth 0 and 1, an OR, NOT or AND of two nested conditions may appear. At depth 2 a plain
  // comparison is forced, so nesting stops at three levels. Draws 0, 4 and 5 of 6 also give a
  // comparison. The alias is drawn on every call, even when a nested case ignores it.
  std::string Condition(const std::vector<std::string>& aliases, int depth = 0) {
    const std::string& a = aliases[static_cast<std::size_t>(Pick(static_cast<int>(aliases.size())))];
    switch (depth > 1 ? 0 : Pick(6)) {
      case 1:
        return "(" + Condition(aliases, depth + 1) + " OR " + Condition(aliases, depth + 1) + ")";
      case 2:
        return "NOT (" + Condition(aliases, depth + 1) + ")";
      case 3:
        return "(" + Condition(aliases, depth + 1) + " AND " + Condition(aliases, depth + 1) + ")";
      default:
        return Comparison(a);
    }
  }

  // Gives 0..most conditions; for example, most 3 gives zero to three. An empty result means no
  // WHERE.
  std::vector<std::string> Conjuncts(const std::vector<std::string>& aliases, int most) {
    std::vector<std::string> conjuncts;
    for (int i = Pick(most + 1); i > 0; --i) conjuncts.push_back(Condition(aliases));
    return conjuncts;
  }

  // A select item over alias: a column or an expression.
  std::string Item(const std::string& a) {
    // Columns that never hold NULL. N and G appear only inside COALESCE and IFNULL in case 11 and
    // 13.
    static const char* columns[] = {"ID", "K", "S", "F", "D", "B"};
    // Cases 0..16 build an expression; the other seven of 24 draws give a plain column.
    switch (Pick(24)) {
      case 0:
        return "UPPER(" + a + ".S)";
      case 1:
        return "LOWER(" + a + ".S)";
      case 2:
        return "LENGTH(" + a + ".S)";
      case 3:
        return "SUBSTRING(" + a + ".S FROM " + std::to_string(1 + Pick(4)) +
               (Chance(70) ? " FOR " + Number(4) : std::string()) + ")";
      case 4:
        return "POS('" + std::string(Chance(50) ? "a" : "na") + "' IN " + a + ".S)";
      case 5:
        return "REPLACE('" + std::string(Chance(50) ? "a" : "an") + "' WITH '" + (Chance(50) ? "oo" : "") + "' IN " + a +
               ".S)";
      case 6:
        return std::string("TRIM(") + (Chance(34) ? "LEADING" : Chance(50) ? "TRAILING" : "BOTH") + " '" +
               (Chance(50) ? "a" : "A") + "' FROM " + a + ".S)";
      case 7:
        return Chance(50) ? "ABS(" + a + ".F)" : "ABS(" + a + ".K - 3)";
      case 8:
        return a + ".K * " + Number(5) + " - " + a + ".ID";
      case 9:
        return a + ".F * 2 + " + a + ".K";
      case 10:
        // The divisor K minus 0..3 is zero where K equals the drawn number, so both engines meet a
        // division by zero on those rows.
        return a + ".ID / (" + a + ".K - " + Number(4) + ")";
      case 11:
        return Chance(50) ? "COALESCE(" + a + ".N, " + a + ".K)" : "COALESCE(" + a + ".G, " + a + ".F, 0)";
      case 12:
        return "IF(" + a + ".K > " + Number(6) + ", " + a + ".S, UPPER(" + a + ".S))";
      case 13:
        return "IFNULL(" + a + ".N, " + Number(9) + ", " + a + ".N * 2)";
      case 14:
        // Casts K to text or ID to a float, per CAST types in ToSqliteDialect.
        return Chance(50) ? "CAST(" + a + ".K AS CHAR(8))" : "CAST(" + a + ".ID AS FLOAT)";
      case 15: {
        static const char* parts[] = {"YEAR", "MONTH", "DAY", "DAYOFYEAR", "DAYOFWEEK", "WEEK"};
        return std::string("EXTRACT(") + parts[Pick(6)] + " FROM " + a + ".D)";
      }
      case 16:
        // Concatenation with a cast K, for example "apple-3" for S apple and K 3.
        return a + ".S || '-' || CAST(" + a + ".K AS CHAR(4))";
      default:
        return a + "." + columns[Pick(6)];
    }
  }

  // ORDER BY over some items, made total by a last key that is unique
  // when unique >= 0 (then TOP may follow).
  void Order(Query& q, int unique) {
    // 0..2 keys are drawn from the item indices; a repeated draw is added once, so keys may end up
    // empty. unique is added last unless already present, which makes the order total.
    std::vector<int> keys;
    for (int i = Pick(3); i > 0; --i) {
      const int k = Pick(static_cast<int>(q.items.size()));
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    if (unique >= 0 && std::find(keys.begin(), keys.end(), unique) == keys.end()) keys.push_back(unique);
    for (int k : keys) {
      // Each key is descending with chance 40 in 100. Its item becomes unremovable so that Reduce
      // keeps the key's column.
      q.order.emplace_back(k, Chance(40));
      q.items[static_cast<std::size_t>(k)].removable = false;
    }
    // NOCASE only makes sense after at least one key, so it is set only when the order is not
    // empty.
    q.noCase = !q.order.empty() && Chance(20);
    // TOP 0..7 comes only when the order ends in a unique column, so both engines cut at the same
    // row.
    if (unique >= 0 && Chance(40)) q.top = Pick(8);
  }

  // One table under alias x, 1..5 items and 0..3 conjuncts. DISTINCT comes in 15 of 100, and ORDER
  // BY is tried half the time.
  Query SingleTable() {
    Query q;
    q.from = Table() + " x";
    for (int i = 1 + Pick(5); i > 0; --i) q.items.push_back({Item("x")});
    q.where = Conjuncts({"x"}, 3);
    if (Chance(15)) q.distinct = true;
    if (Chance(50)) {
      int unique = -1;
      // x.ID is appended as the unique last key only without DISTINCT, since an added ID column
      // would make every row distinct. A DISTINCT query is ordered on its own items and never gets
      // TOP.
      if (!q.distinct && Chance(60)) {
        q.items.push_back({"x.ID"});
        unique = static_cast<int>(q.items.size()) - 1;
      }
      Order(q, unique);
    }
    return q;
  }

  // Builds comma, inner and outer joins of two or three tables. aliases lists every joined table.
  // filtered lists only those a WHERE may read; for an outer join that is the preserved side and
  // an inner-joined z.
  Query Join() {
    Query q;
    const bool three = Chance(40);
    std::vector<std::string> aliases{"x", "y"};
    std::vector<std::string> filtered{"x", "y"};  // aliases a WHERE may read
    const std::string t1 = Table(), t2 = Table(), t3 = Table();
    // Both sides compare the same column: K in 70 of 100, else S or ID. "=" is drawn three times
    // in five.
    auto on = [&](const std::string& a, const std::string& b) {
      static const char* ops[] = {"=", "=", "=", "<", ">="};
      const char* column = Chance(70) ? ".K" : Chance(50) ? ".S" : ".ID";
      return a + column + " " + ops[Pick(5)] + " " + b + column;
    };
    // Cases 2 and 3 share one branch, so outer joins come half the time.
    switch (Pick(4)) {
      case 0:  // comma joins, the join conditions in the WHERE
        q.from = t1 + " x, " + t2 + " y";
        q.where.push_back(on("x", "y"));
        if (three) {
          q.from += ", " + t3 + " z";
          q.where.push_back(on(Chance(50) ? "x" : "y", "z"));
          aliases.push_back("z");
          filtered.push_back("z");
        }
        break;
      case 1:
        q.from = t1 + " x INNER JOIN " + t2 + " y ON " + on("x", "y");
        // The extra comparison lives in ON, so it uses no sub-select; Comparison is called with
        // subSelect false.
        if (Chance(30)) q.from += " AND " + Comparison("y", false);
        if (three) {
          q.from += " INNER JOIN " + t3 + " z ON " + on(Chance(50) ? "x" : "y", "z");
          aliases.push_back("z");
          filtered.push_back("z");
        }
        break;
      case 2:
      case 3: {  // outer joins: the WHERE reads the preserved table only
        const bool left = Chance(50);
        q.from = t1 + " x " + (left ? "LEFT OUTER JOIN " : "RIGHT OUTER JOIN ") + t2 + " y ON " + on("x", "y");
        // An extra condition on the padded side goes into ON, never into the WHERE.
        if (Chance(40)) q.from += " AND " + Comparison(left ? "y" : "x", false);
        filtered = {left ? "x" : "y"};
        // A third table comes only after a LEFT join and is joined on x. It is readable by the
        // WHERE only when inner-joined.
        if (three && left) {
          const bool inner = Chance(50);
          q.from += std::string(inner ? " INNER JOIN " : " LEFT OUTER JOIN ") + t3 + " z ON " + on("x", "z");
          aliases.push_back("z");
          if (inner) filtered.push_back("z");
        }
        break;
      }
    }
    for (const std::string& a : aliases) {
      // Each alias adds 1 or 2 items: ID half the time, else K or S evenly. Repeats are allowed.
      for (int i = 1 + Pick(2); i > 0; --i) q.items.push_back({a + "." + (Chance(50) ? "ID" : Chance(50) ? "K" : "S")});
    }
    // The optional expression reads filtered[0], which is x for every shape except a RIGHT join,
    // where it is y.
    if (Chance(30)) q.items.push_back({Item(filtered[0])});
    for (const std::string& c : Conjuncts(filtered, 2)) q.where.push_back(c);
    // With chance 25 in 100 every item is an ascending or descending key. No TOP follows, so rows
    // tied on all keys are compared as multisets.
    if (Chance(25)) {
      for (std::size_t i = 0; i < q.items.size(); ++i) {
        q.order.emplace_back(static_cast<int>(i), Chance(30));
        q.items[i].removable = false;
      }
    }
    // NOJOINOPTIMIZE is dropped for SQLite, so it changes only how our engine plans the join; both
    // plans must still give SQLite's rows.
    q.noJoinOptimize = Chance(50);
    return q;
  }

  // Builds a grouping over one table or a comma join on K. Group columns come first in the items
  // and aggregates after them. In 20 of 100 cases there are no group columns and no GROUP BY, only
  // aggregates.
  Query Grouped() {
    Query q;
    const bool join = Chance(30);
    q.from = join ? Table() + " x, " + Table() + " y" : Table() + " x";
    if (join) q.where.push_back("x.K = y.K");
    const std::vector<std::string> aliases = join ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{"x"};
    static const char* groups[] = {"K", "B", "S", "D"};
    const bool aggregatesOnly = Chance(20);
    if (!aggregatesOnly) {
      const int first = Pick(4);
      q.groupBy = std::string("x.") + groups[first];
      q.items.push_back({q.groupBy, false});
      if (Chance(30)) {
        // The second group column never equals the first. For example, first 3 and a draw of 2
        // give (3+1+2)%4 = 2.
        const int second = (first + 1 + Pick(3)) % 4;
        q.groupBy += std::string(", x.") + groups[second];
        q.items.push_back({std::string("x.") + groups[second], false});
      }
    }
    // All aggregates of one query read the same alias a.
    const std::string a = aliases[static_cast<std::size_t>(Pick(static_cast<int>(aliases.size())))];
    static const char* aggregates[] = {"COUNT(*)", "COUNT(@.ID)", "COUNT(@.N)", "SUM(@.N)", "SUM(@.F)", "SUM(@.K)", "MIN(@.F)",
                                       "MAX(@.D)", "MIN(@.ID)", "MAX(@.G)", "AVG(@.G)", "AVG(@.F)", "MIN(@.D)"};
    for (int i = 1 + Pick(3); i > 0; --i) {
      // The first '@' is replaced by the alias; for example, SUM(@.F) with y gives SUM(y.F).
      // COUNT(*) has no '@' and stays as it is.
      std::string text = aggregates[Pick(13)];
      if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, a);
      q.items.push_back({text});
    }
    for (const std::string& c : Conjuncts(aliases, 2)) q.where.push_back(c);
    // The last item is always an aggregate, because aggregates are pushed after the group columns.
    // HAVING therefore reads that aggregate.
    if (!aggregatesOnly && Chance(40) && q.items.back().text != "COUNT(*)") {
      // HAVING reads an aggregate of the select list (never COUNT(*): HAVING
      // takes no "*").
      const auto& item = q.items[q.items.size() - 1];
      // A COUNT is bounded by 0..3, a date aggregate (MIN or MAX of D) by a date literal, and any
      // other by 0..4. The COUNT test comes first, so COUNT of a column is never taken for a date.
      std::string bound = item.text.rfind("COUNT", 0) == 0 ? Number(4) : item.text.find(".D") != std::string::npos
                                                                              ? std::string("'2015-01-01'")
                                                                              : Number(5);
      q.having = item.text + (Chance(50) ? " > " : " <= ") + bound;
      q.items.back().removable = false;
    }
    if (!aggregatesOnly && Chance(50)) {
      // Group columns make the order total; an aggregate key may come first.
      const int groupColumns = q.groupBy.find(',') != std::string::npos ? 2 : 1;
      if (Chance(30)) q.order.emplace_back(groupColumns, Chance(50));
      for (int i = 0; i < groupColumns; ++i) q.order.emplace_back(i, Chance(40));
      for (const auto& item : q.order) q.items[static_cast<std::size_t>(item.first)].removable = false;
      // TOP 0..4 is allowed here because the group columns follow as keys and make the order
      // total.
      if (Chance(30)) q.top = Pick(5);
    }
    // DISTINCT is set only when there are group columns, so it never wraps a single aggregate row.
    if (Chance(15) && !aggregatesOnly) q.distinct = true;
    return q;
  }

  // DISTINCT over 1 or 2 items from six forms. An item holding '(' is used as written and any
  // other gets "x." in front; for example, "K * 2" becomes "x.K * 2".
  Query Distinct() {
    Query q;
    q.distinct = true;
    q.from = Table() + " x";
    static const char* columns[] = {"K", "B", "S", "EXTRACT(YEAR FROM x.D)", "UPPER(x.S)", "K * 2"};
    for (int i = 1 + Pick(2); i > 0; --i) {
      const std::string column = columns[Pick(6)];
      q.items.push_back({column.find('(') != std::string::npos ? column : "x." + column});
    }
    q.where = Conjuncts({"x"}, 2);
    if (Chance(40)) {
      // The keys cover every item, and DISTINCT rows differ in at least one of them, so the order
      // is total.
      for (std::size_t i = 0; i < q.items.size(); ++i) q.order.emplace_back(static_cast<int>(i), Chance(40));
      for (auto& item : q.items) item.removable = false;
    }
    return q;
  }

  // One two-column shape is drawn for the whole chain, so every part selects the same columns.
  // Those items are unremovable, so Reduce keeps the column counts equal.
  Query Union() {
    static const char* shapes[][2] = {{"K", "S"}, {"ID", "D"}, {"S", "B"}, {"F", "K"}};
    const auto& shape = shapes[Pick(4)];
    auto part = [&] {
      Query p;
      p.from = Table() + " x";
      p.items = {{std::string("x.") + shape[0], false}, {std::string("x.") + shape[1], false}};
      p.where = Conjuncts({"x"}, 2);
      return p;
    };
    // One kind of UNION per chain: ours merges a chain from its end, so a
    // mixed chain groups otherwise than SQLite's (sql_dialect_test.cpp).
    Query q = part();
    // One UNION or UNION ALL flag for all joins in the chain.
    const bool all = Chance(40);
    // 1 or 2 further parts, so a chain has 2 or 3 SELECTs.
    for (int i = 1 + Pick(2); i > 0; --i) {
      q.unions.push_back(part());
      q.unionAll.push_back(all);
    }
    if (Chance(50)) {
      // The whole query is ordered on both columns; under UNION that makes the order total.
      q.order = {{0, Chance(40)}, {1, Chance(40)}};
      if (Chance(30)) {
        q.top = Pick(8);
        // TOP over a UNION ALL may cut between equal rows only.
      }
    }
    return q;
  }

  // A text literal of words with line breaks between them (CR LF, LF, CR),
  // longer than 255 bytes when longText is set.
  std::string Literal(bool lineBreaks, bool longText) {
    std::string text;
    const int words = longText ? 50 + Pick(30) : 1 + Pick(4);
    for (int i = 0; i < words; ++i) {
      if (i > 0) text += lineBreaks ? kLineBreaks[Pick(static_cast<int>(std::size(kLineBreaks)))] : " ";
      text += kWords[Pick(static_cast<int>(std::size(kWords)))];
    }
    return "'" + text + "'";
  }

  // The forms of five faults mended: IF, COALESCE and IFNULL over a
  // string and a memo; literals holding line breaks; texts longer than
  // 255 bytes; HAVING on a grouped field after aggregates that read a
  // column of its name; HAVING comparing a date aggregate with a date.
  Query FaultCase() {
    Query q;
    q.from = "m x";
    // n is drawn once and put in place of '@' in every item of case 0, so all IFs of one query
    // test the same K bound.
    const std::string n = Number(7);
    switch (Pick(5)) {
      case 0: {  // a string and a memo chosen, either first
        static const char* choices[] = {"IF(x.K > @, x.S, x.M)", "IF(x.K > @ THEN x.M ELSE x.S)",
                                        "IF(x.K > @, 'none', x.M)", "COALESCE(x.M, x.S)", "COALESCE(x.S, x.M)",
                                        "IFNULL(x.M, x.S, x.M)", "IFNULL(x.M, 'empty', x.M || '.')"};
        q.items.push_back({"x.ID", false});
        for (int i = 1 + Pick(2); i > 0; --i) {
          // For example, with n "4", "IF(x.K > @, x.S, x.M)" becomes "IF(x.K > 4, x.S, x.M)".
          std::string item = choices[Pick(static_cast<int>(std::size(choices)))];
          if (const auto at = item.find('@'); at != std::string::npos) item.replace(at, 1, n);
          q.items.push_back({item});
        }
        // LENGTH of an IF that picks memo or string puts the mixed choice into the WHERE as well.
        if (Chance(40)) q.where.push_back("LENGTH(IF(x.K > " + Number(7) + ", x.M, x.S)) > " + Number(30));
        break;
      }
      case 1: {  // literals with line breaks, in the select list and the WHERE
        q.items.push_back({"x.ID", false});
        q.items.push_back({Literal(true, false) + " || x.S"});
        if (Chance(50)) q.items.push_back({"POS(" + Literal(true, false) + " IN " + Literal(true, false) + ")"});
        if (Chance(50)) {
          // A NULL text is matched as the empty one in our dialect.
          q.where.push_back("x.M IS NOT NULL");
          // kLineBreaks[3..5] is CR LF, LF or CR, never a space, so the pattern always looks for a
          // line break.
          q.where.push_back("x.M " + std::string(Chance(50) ? "LIKE '%" : "NOT LIKE '%") +
                            kLineBreaks[3 + Pick(3)] + "%'");
        }
        break;
      }
      case 2: {  // texts longer than 255 bytes
        static const char* texts[] = {"x.M || x.S", "x.S || @", "@ || x.M", "SUBSTRING(x.M FROM 2 FOR 280)",
                                      "UPPER(x.M)", "REPLACE('a' WITH 'AA' IN x.M)", "IF(x.K > 3, @, x.S)",
                                      "COALESCE(x.M, @)", "LENGTH(x.M || @)"};
        q.items.push_back({"x.ID", false});
        for (int i = 1 + Pick(2); i > 0; --i) {
          std::string item = texts[Pick(static_cast<int>(std::size(texts)))];
          // Each '@' is replaced by a long literal, with line breaks in 30 of 100. Each text holds
          // at most one '@'.
          if (const auto at = item.find('@'); at != std::string::npos) item.replace(at, 1, Literal(Chance(30), true));
          q.items.push_back({item});
        }
        // A NULL joined to a text is the text in our dialect, NULL in
        // SQLite's (sql_dialect_test.cpp): the memo is never NULL here.
        q.where.push_back("x.M IS NOT NULL");
        // A long literal compared with the memo joined to S; both are non-NULL here.
        if (Chance(30)) q.where.push_back("x.M || x.S <> " + Literal(false, true));
        break;
      }
      case 3: {  // HAVING on the grouped field after aggregates of it
        // This case groups one of t1..t3 instead of m.
        q.from = Table() + " x";
        static const char* aggregates[] = {"COUNT(*)", "SUM(x.K)", "COUNT(x.K)", "MIN(x.K)", "MAX(x.ID)", "SUM(x.ID)"};
        for (int i = 1 + Pick(2); i > 0; --i) q.items.push_back({aggregates[Pick(static_cast<int>(std::size(aggregates)))]});
        const bool byId = Chance(30);
        const std::string group = byId ? "ID" : "K";
        q.items.push_back({"x." + group, false});
        // GROUP BY names the group item by its position, which is last. For example, two
        // aggregates before x.K give "GROUP BY 3".
        q.groupBy = std::to_string(q.items.size());
        // HAVING names the grouped column with or without the alias and compares it with 0..24 for
        // ID or 0..6 for K.
        q.having = (Chance(50) ? "x." : "") + group + (Chance(50) ? " = " : " >= ") + (byId ? Number(25) : Number(7));
        // HAVING takes no "*": COUNT(*) stays out of it.
        if (Chance(30) && q.items.front().text != "COUNT(*)") q.having += " AND " + q.items.front().text + " > 0";
        // At most one conjunct.
        q.where = Conjuncts({"x"}, 1);
        break;
      }
      default: {  // HAVING comparing a date aggregate with a date constant
        // Half the time m is used, so the date aggregate reads m's D instead of one of t1..t3.
        q.from = Chance(50) ? "m x" : Table() + " x";
        static const char* dates[] = {"'2005-06-15'", "'2010-01-01'", "'2015-12-31'", "'2020-03-01'"};
        static const char* before[] = {"COUNT(x.D)", "COUNT(*)", "SUM(x.K)"};
        q.items.push_back({before[Pick(3)]});
        const std::string aggregate = std::string(Chance(50) ? "MIN" : "MAX") + "(x.D)";
        q.items.push_back({aggregate, false});
        q.items.push_back({"x.K", false});
        // Position 3 and x.K name the same column, so both spellings of the grouping are tested.
        q.groupBy = Chance(50) ? "3" : "x.K";
        static const char* ops[] = {"<=", ">", "=", "<>", ">=", "<"};
        q.having = aggregate + " " + ops[Pick(6)] + " " + dates[Pick(4)];
        break;
      }
    }
    // Only the ungrouped cases 0-2 can be ordered; there item 0 is x.ID, m's primary key, so
    // ordering on it alone is total. Cases 3 and 4 always group and are never ordered.
    if (q.groupBy.empty() && Chance(30)) {
      q.order.emplace_back(0, Chance(40));
      q.items[0].removable = false;
    }
    return q;
  }

  // Kinds by weight of 100: single table 30, join 25, grouping 25, DISTINCT 8, UNION 12.
  Query Any() {
    const int kind = Pick(100);
    if (kind < 30) return SingleTable();
    if (kind < 55) return Join();
    if (kind < 80) return Grouped();
    if (kind < 88) return Distinct();
    return Union();
  }

  // A data change on w.
  std::string Change() {
    // Each change is one statement on w, compared afterwards by Mismatch through the rows of w.
    switch (Pick(7)) {
      case 0:
        // ID is 100..149, F is 0.5..8.5, month is 1..9 and day 10..18; for example, draws 3 and 7
        // give '2021-03-17'. G is always NULL.
        return "INSERT INTO w VALUES (" + std::to_string(100 + Pick(50)) + ", " + Number(7) + ", '" +
               kWords[Pick(static_cast<int>(std::size(kWords)))] + "', " + Number(9) + ".5, '2021-0" +
               std::to_string(1 + Pick(9)) + "-1" + Number(9) + "', " + (Chance(50) ? "TRUE" : "FALSE") + ", " +
               (Chance(50) ? std::string("NULL") : Number(9)) + ", NULL)";
      case 1: {
        // Copied rows get ID + 100. w holds t1's IDs 1..24 after the refill, so copies from t1
        // land on 101..124.
        std::string text = "INSERT INTO w (ID, K, S, F, D, B) SELECT x.ID + 100, x.K, " +
                           std::string(Chance(50) ? "x.S" : "UPPER(x.S)") + ", x.F, x.D, x.B FROM " + Table() + " x";
        const auto where = Conjuncts({"x"}, 2);
        for (std::size_t i = 0; i < where.size(); ++i) text += (i ? " AND " : " WHERE ") + where[i];
        return text;
      }
      case 2: {
        // One of two SET lists; the second reads K after F in the same row.
        std::string text = "UPDATE w SET " + std::string(Chance(50) ? "K = K + 1, S = LOWER(S)" : "F = F * 2 - K");
        const auto where = Conjuncts({"w"}, 2);
        for (std::size_t i = 0; i < where.size(); ++i) text += (i ? " AND " : " WHERE ") + where[i];
        return text;
      }
      case 3: {
        // UPDATE ... FROM with w joined to itself and a table of t1..t3 on K. ToSqliteDialect
        // turns it into SQLite's form.
        std::string text = "UPDATE w AS x SET F = x.F + 100, B = NOT x.B FROM w x, " + Table() + " y WHERE x.K = y.K";
        for (const std::string& c : Conjuncts({"x", "y"}, 2)) text += " AND " + c;
        return text + (Chance(50) ? " NOJOINOPTIMIZE" : "");
      }
      case 4: {
        std::string text = "DELETE FROM w";
        const auto where = Conjuncts({"w"}, 2);
        for (std::size_t i = 0; i < where.size(); ++i) text += (i ? " AND " : " WHERE ") + where[i];
        return text;
      }
      case 5: {
        // A DELETE over two tables, joined on S. Only rows of w are removed, and w's contents are
        // what Mismatch compares.
        std::string text = "DELETE FROM w x, " + Table() + " y WHERE x.S = y.S";
        for (const std::string& c : Conjuncts({"x", "y"}, 2)) text += " AND " + c;
        return text + (Chance(50) ? " NOJOINOPTIMIZE" : "");
      }
      default: {
        // SELECT * lines up with w's columns because every such table is created with Columns().
        std::string text = "INSERT INTO w SELECT * FROM " + Table() + " x";
        const auto where = Conjuncts({"x"}, 2);
        for (std::size_t i = 0; i < where.size(); ++i) text += (i ? " AND " : " WHERE ") + where[i];
        return text;
      }
    }
  }

 private:
  // A reference, so the generator must outlive the Generator; here it is the fixture's member.
  std::mt19937& random_;
};

// ---- the comparison ----

struct Case {
  // The case's label in failure messages; generated cases leave it empty.
  std::string name;
  std::string text;  // our dialect
  // Empty Keys compares the rows as a multiset.
  DiffOrder order;   // the ORDER BY keys as result columns (0-based)
  // A data change: the table whose contents are compared afterwards (w is
  // first refilled from t1).
  std::string changes;
};

// Members are built in declaration order: seed, then random seeded from it, then engines. The
// constructor body runs after all of them, so the tables are filled once the engines exist.
class SqlDifferential : public ::testing::Test {
 protected:
  SqlDifferential() : seed(Seed()), random(seed) {
    // The tables are made before the memo table, so the shared generator's draws do not depend on
    // m.
    MakeTables(engines, random);
    MakeMemoTable(engines, seed);
  }

  // "" when both engines agree on the case, else the report.
  std::string Mismatch(const Case& c) {
    // The text is translated before the refill, and the translation appears in the report.
    const std::string theirsText = ToSqliteDialect(c.text);
    if (!c.changes.empty()) {
      // Before each data change w is emptied and refilled from t1 on both engines, so every change
      // starts from the same 24 rows whatever earlier cases did.
      const char* refill = "DELETE FROM w; INSERT INTO w SELECT * FROM t1";
      engines.Both(refill, refill);
    }
    DiffResult ours = engines.Ours(c.text);
    DiffResult theirs = engines.Theirs(theirsText);
    std::string difference = CompareResults(ours, theirs, c.order);
    // A failure in either engine replaces the comparison's verdict, even when both failed.
    if (ours.Failed || theirs.Failed) {
      difference = "failed: ours " + (ours.Failed ? ours.Error : "no") + "; SQLite " + (theirs.Failed ? theirs.Error : "no");
    }
    // w's contents are compared only after the change itself agreed. They are compared as a
    // multiset.
    if (difference.empty() && !c.changes.empty()) {
      const std::string all = "SELECT * FROM " + c.changes;
      ours = engines.Ours(all);
      theirs = engines.Theirs(all);
      difference = CompareResults(ours, theirs, {});
      if (!difference.empty()) difference = "contents of " + c.changes + " after the change: " + difference;
    }
    // On agreement the result is empty; otherwise it is a report with the seed, both texts and
    // both results.
    if (difference.empty()) return "";
    return difference + "\n  seed " + std::to_string(seed) + "\n  ours:   " + c.text + "\n  SQLite: " + theirsText +
           "\n  our result: " + ours.Show() + "  SQLite's: " + theirs.Show();
  }

  // Kept for reports, so that a mismatch names the seed that replays it.
  std::uint32_t seed;
  std::mt19937 random;
  DiffEngines engines;
};

// ---- the corpus ----

DiffOrder By(std::vector<int> keys, bool noCase = false) { return DiffOrder{std::move(keys), noCase}; }

// Runs every hand-written case. EXPECT_EQ lets one mismatch pass on to the remaining cases.
TEST_F(SqlDifferential, Corpus) {
  const Case corpus[] = {
      // single table
      {"comparisons", "SELECT ID, K, S FROM t1 WHERE K >= 3 AND S <> 'apple' AND F < 2.5", {}, ""},
      {"or and not", "SELECT ID FROM t1 WHERE NOT (K = 1 OR K = 2) AND (S < 'b' OR ID > 20)", {}, ""},
      {"like patterns", "SELECT ID, S FROM t1 WHERE S LIKE 'a%' OR S LIKE '_a%' OR S NOT LIKE '%e'", {}, ""},
      {"like is case-sensitive", "SELECT ID, S FROM t2 WHERE S LIKE 'A%'", {}, ""},
      {"between and in lists", "SELECT ID FROM t1 WHERE K BETWEEN 2 AND 4 AND ID NOT IN (3, 5, 7)", {}, ""},
      {"not between", "SELECT ID FROM t1 WHERE F NOT BETWEEN -2 AND 2", {}, ""},
      {"in a sub-select", "SELECT ID, K FROM t1 WHERE K IN (SELECT K FROM t3 WHERE ID < 5)", {}, ""},
      {"not in a sub-select", "SELECT ID, K FROM t1 WHERE K NOT IN (SELECT K FROM t3)", {}, ""},
      {"boolean column", "SELECT ID FROM t1 WHERE B AND K < 4", {}, ""},
      {"boolean constant", "SELECT ID FROM t1 WHERE B = FALSE", {}, ""},
      {"date comparison", "SELECT ID, D FROM t1 WHERE D >= '2015-01-01' AND D < '2025-06-30'", {}, ""},
      {"indexed string range", "SELECT ID, S FROM t1 WHERE S > 'b' AND S <= 'kiwi'", {}, ""},
      {"nocase index", "SELECT ID, S FROM t2 WHERE S = 'Apple'", {}, ""},
      // expressions
      {"string functions",
       "SELECT ID, UPPER(S), LOWER(S), LENGTH(S), SUBSTRING(S FROM 2 FOR 3), SUBSTRING(S FROM 3), POS('an' IN S), "
       "REPLACE('a' WITH 'oo' IN S), TRIM(BOTH 'a' FROM S), TRIM(LEADING 'A' FROM S), TRIM(TRAILING 'e' FROM S) "
       "FROM t1",
       {}, ""},
      {"arithmetic", "SELECT ID, K * 3 - ID, F * 2 + K, ABS(F), ABS(K - 3), ID / (K - 2), F / 4 FROM t1", {}, ""},
      {"coalesce if ifnull",
       "SELECT ID, COALESCE(N, K), COALESCE(G, F), IF(K > 2, S, UPPER(S)), IF(B THEN K ELSE ID), "
       "IFNULL(N, -1, N * 2) FROM t2",
       {}, ""},
      {"casts", "SELECT ID, CAST(K AS CHAR(8)), CAST(ID AS FLOAT), CAST(CAST(K AS CHAR(4)) AS INTEGER), "
                "CAST(K AS CHAR(8)) || '-' || S FROM t1",
       {}, ""},
      {"extract",
       "SELECT ID, EXTRACT(YEAR FROM D), EXTRACT(MONTH FROM D), EXTRACT(DAY FROM D), EXTRACT(DAYOFYEAR FROM D), "
       "EXTRACT(DAYOFWEEK FROM D), EXTRACT(WEEK FROM D) FROM t1",
       {}, ""},
      {"expressions in the WHERE", "SELECT ID FROM t1 WHERE UPPER(S) = 'APPLE' OR LENGTH(S) > 5 OR POS('an' IN S) > 0", {}, ""},
      {"concatenation", "SELECT S || '/' || S FROM t3", {}, ""},
      // ORDER BY and TOP
      {"order by several keys", "SELECT K, S, ID FROM t1 ORDER BY K DESC, S, ID DESC", By({0, 1, 2}), ""},
      {"order by name and number", "SELECT ID, K, F FROM t1 ORDER BY K, 3 DESC", By({1, 2}), ""},
      {"order by nocase", "SELECT S, ID FROM t1 ORDER BY S NOCASE", By({0}, true), ""},
      {"nocase covers every item", "SELECT S, K FROM t2 ORDER BY K DESC, S NOCASE", By({1, 0}, true), ""},
      {"order by an expression column", "SELECT ID, K * 2 - ID FROM t1 ORDER BY 2, 1", By({1, 0}), ""},
      {"top after order by", "SELECT ID, K FROM t1 ORDER BY K, ID TOP 5", By({1, 0}), ""},
      {"top descending", "SELECT ID, S FROM t1 WHERE K > 1 ORDER BY ID DESC TOP 3", By({0}), ""},
      {"order by a date", "SELECT D, ID FROM t3 ORDER BY D DESC", By({0}), ""},
      // joins
      {"comma join", "SELECT x.ID, y.ID FROM t1 x, t2 y WHERE x.K = y.K AND x.ID < 10", {}, ""},
      {"comma join unoptimised", "SELECT x.ID, y.ID FROM t1 x, t2 y WHERE x.K = y.K AND y.S > 'c' NOJOINOPTIMIZE", {}, ""},
      {"three tables", "SELECT x.ID, y.ID, z.ID FROM t1 x, t2 y, t3 z WHERE x.K = y.K AND y.K = z.K", {}, ""},
      {"inner join", "SELECT x.ID, y.S FROM t1 x INNER JOIN t2 y ON x.S = y.S", {}, ""},
      {"left join pads", "SELECT x.ID, y.ID, y.S FROM t3 x LEFT OUTER JOIN t2 y ON x.K = y.K", {}, ""},
      {"left join unoptimised", "SELECT x.ID, y.ID FROM t3 x LEFT JOIN t1 y ON x.K = y.K AND y.F > 0 NOJOINOPTIMIZE", {}, ""},
      {"right join", "SELECT x.ID, y.ID FROM t3 x RIGHT OUTER JOIN t2 y ON x.K = y.K", {}, ""},
      {"left then inner join",
       "SELECT x.ID, y.ID, z.ID FROM t3 x LEFT OUTER JOIN t2 y ON x.K = y.K INNER JOIN t1 z ON x.ID = z.ID", {}, ""},
      {"join on an inequality", "SELECT x.ID, y.ID FROM t3 x INNER JOIN t3 y ON x.K < y.K", {}, ""},
      {"join ordered", "SELECT x.ID, y.ID FROM t3 x, t2 y WHERE x.K = y.K ORDER BY 1, 2", By({0, 1}), ""},
      // grouping
      {"group by with aggregates",
       "SELECT K, COUNT(*), COUNT(N), SUM(N), SUM(F), MIN(F), MAX(D), AVG(G), AVG(F) FROM t1 GROUP BY K", {}, ""},
      {"group by two columns", "SELECT K, B, COUNT(*), MAX(ID) FROM t1 GROUP BY K, B", {}, ""},
      {"having", "SELECT K, COUNT(ID), SUM(F) FROM t1 GROUP BY K HAVING COUNT(ID) > 3", {}, ""},
      {"having on a sum", "SELECT K, SUM(F) FROM t2 GROUP BY K HAVING SUM(F) < 0 ORDER BY K DESC", By({0}), ""},
      {"group by ordered by a count", "SELECT K, COUNT(*) FROM t1 GROUP BY K ORDER BY 2 DESC, 1", By({1, 0}), ""},
      {"group by over a join", "SELECT x.K, COUNT(*), MIN(y.ID) FROM t1 x, t2 y WHERE x.K = y.K GROUP BY x.K", {}, ""},
      {"group by a string", "SELECT S, COUNT(*) FROM t1 GROUP BY S", {}, ""},
      {"group by with top", "SELECT K, COUNT(*) FROM t1 GROUP BY K ORDER BY K TOP 3", By({0}), ""},
      {"aggregates only", "SELECT COUNT(*), SUM(K), MIN(F), MAX(ID), AVG(F) FROM t1 WHERE K > 2", {}, ""},
      {"count alone", "SELECT COUNT(*) FROM t1 WHERE S > 'c'", {}, ""},
      {"regression: COUNT(*) beside other aggregates over no row is 0", "SELECT COUNT(*), SUM(K), MIN(F), MAX(D), AVG(F) FROM t1 WHERE K > 100", {}, ""},
      {"regression: COUNT of a column over no row is 0", "SELECT COUNT(N), COUNT(*) FROM t2 WHERE ID < 0", {}, ""},
      {"regression: HAVING names the grouped field, not COUNT(*) before it",
       "SELECT COUNT(*), ID FROM t1 GROUP BY 2 HAVING ID = 2", {}, ""},
      {"regression: HAVING names the grouped field, not its SUM before it",
       "SELECT SUM(K), K FROM t2 GROUP BY 2 HAVING K >= 3", {}, ""},
      {"regression: HAVING compares a date aggregate after COUNT of the date with a date",
       "SELECT COUNT(D), MIN(D), K FROM t1 GROUP BY 3 HAVING MIN(D) <= '2010-06-30'", {}, ""},
      // memos, line breaks and long texts
      {"regression: IF of a string and a memo gives the memo whole",
       "SELECT ID, IF(ID < 0, 'x', M), IF(ID > 0, M, 'x'), COALESCE(S, M), M FROM m", {}, ""},
      {"regression: a literal keeps its CR LF and CR", "SELECT ID, 'a\r\nb' || S || '\rc' FROM m WHERE ID < 4", {}, ""},
      {"regression: texts longer than 255 bytes",
       "SELECT ID, M || M, LENGTH(M || S), SUBSTRING(M FROM 3 FOR 300), '" + std::string(300, 'z') + "' || S FROM m "
       "WHERE M IS NOT NULL",
       {}, ""},
      // DISTINCT and UNION
      {"distinct", "SELECT DISTINCT K, B FROM t1", {}, ""},
      {"distinct ordered", "SELECT DISTINCT K FROM t2 ORDER BY K DESC", By({0}), ""},
      {"distinct strings", "SELECT DISTINCT S FROM t1 WHERE K < 4", {}, ""},
      {"union", "SELECT K, S FROM t1 WHERE ID < 8 UNION SELECT K, S FROM t2", {}, ""},
      {"union all", "SELECT K FROM t1 UNION ALL SELECT K FROM t3", {}, ""},
      {"union of three ordered", "SELECT ID, S FROM t1 WHERE K = 1 UNION SELECT ID, S FROM t2 WHERE K = 2 "
                                 "UNION ALL SELECT ID, S FROM t3 ORDER BY 1 DESC, 2",
       By({0, 1}), ""},
      {"union with top", "SELECT ID FROM t1 UNION SELECT ID FROM t2 ORDER BY 1 TOP 4", By({0}), ""},
      // data changes
      {"insert values", "INSERT INTO w VALUES (100, 3, 'new', 1.5, '2020-02-29', TRUE, NULL, 2.25)", {}, "w"},
      {"insert some columns", "INSERT INTO w (ID, S, K) VALUES (101, 'part', 2)", {}, "w"},
      {"insert select", "INSERT INTO w SELECT * FROM t2 WHERE K > 2", {}, "w"},
      {"insert select columns", "INSERT INTO w (ID, K, S, D) SELECT ID + 200, K * 2, UPPER(S), D FROM t3", {}, "w"},
      {"update", "UPDATE w SET K = K + 1, S = UPPER(S) WHERE w.K < 3", {}, "w"},
      {"update every row", "UPDATE w SET F = F * 2 - 1", {}, "w"},
      {"update through a join", "UPDATE w AS x SET F = x.F + 100 FROM w x, t3 y WHERE x.K = y.K", {}, "w"},
      {"update through a join unoptimised", "UPDATE w AS x SET K = x.K * 10 FROM w x, t2 y WHERE x.S = y.S AND y.B NOJOINOPTIMIZE", {}, "w"},
      {"delete", "DELETE FROM w WHERE w.S LIKE '%a%'", {}, "w"},
      {"delete through a join", "DELETE FROM w x, t3 y WHERE x.K = y.K AND y.ID > 4", {}, "w"},
      {"delete every row", "DELETE FROM w", {}, "w"},
  };
  for (const Case& c : corpus) {
    // Adds the case's name to every failure raised while it runs, including failures inside Both
    // during the refill.
    SCOPED_TRACE(c.name);
    const std::string mismatch = Mismatch(c);
    EXPECT_EQ(mismatch, "") << c.name;
  }
}

// A smaller query that still shows the mismatch: conjuncts, HAVING, UNION
// parts, TOP, ORDER BY, DISTINCT, NOJOINOPTIMIZE and select items dropped
// one at a time while the engines still disagree and neither fails.
Query Reduce(const Query& start, const std::function<bool(const Query&)>& differs) {
  // Works greedily. Each round builds every query one step smaller, takes the first that still
  // differs and starts again; it ends when no candidate differs. Each step removes something, so
  // the loop ends.
  Query q = start;
  bool progress = true;
  while (progress) {
    progress = false;
    std::vector<Query> candidates;
    for (std::size_t i = 0; i < q.where.size(); ++i) {
      Query c = q;
      c.where.erase(c.where.begin() + static_cast<std::ptrdiff_t>(i));
      candidates.push_back(c);
    }
    if (!q.having.empty()) {
      Query c = q;
      c.having.clear();
      candidates.push_back(c);
    }
    for (std::size_t i = 0; i < q.unions.size(); ++i) {
      Query c = q;
      c.unions.erase(c.unions.begin() + static_cast<std::ptrdiff_t>(i));
      c.unionAll.erase(c.unionAll.begin() + static_cast<std::ptrdiff_t>(i));
      candidates.push_back(c);
      // Conjuncts inside a union part are dropped one at a time as well.
      for (std::size_t w = 0; w < q.unions[i].where.size(); ++w) {
        Query part = q;
        part.unions[i].where.erase(part.unions[i].where.begin() + static_cast<std::ptrdiff_t>(w));
        candidates.push_back(part);
      }
    }
    if (q.top >= 0) {
      Query c = q;
      c.top = -1;
      candidates.push_back(c);
    }
    // The ORDER BY is dropped only once TOP is gone, since TOP over unordered rows would let the
    // engines cut at different rows.
    if (!q.order.empty() && q.top < 0) {
      Query c = q;
      c.order.clear();
      c.noCase = false;
      candidates.push_back(c);
    }
    // Each set flag among DISTINCT, NOJOINOPTIMIZE and NOCASE gives one candidate with that flag
    // cleared.
    for (bool Query::*flag : {&Query::distinct, &Query::noJoinOptimize, &Query::noCase}) {
      if (q.*flag) {
        Query c = q;
        c.*flag = false;
        candidates.push_back(c);
      }
    }
    // Items are dropped only outside unions (the parts' columns must stay equal) and while more
    // than one remains. Unremovable items are skipped.
    for (std::size_t i = 0; q.unions.empty() && q.items.size() > 1 && i < q.items.size(); ++i) {
      if (!q.items[i].removable) continue;
      Query c = q;
      c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(i));
      // Order keys after the dropped item shift down by one; for example, dropping item 1 turns
      // key 3 into 2. No key points at the dropped item, because ordered items are unremovable.
      for (auto& item : c.order) item.first -= item.first > static_cast<int>(i) ? 1 : 0;
      candidates.push_back(c);
    }
    // Candidates are tried in the order built: conjuncts, HAVING, union parts, TOP, ORDER BY,
    // flags, items.
    for (const Query& c : candidates) {
      if (differs(c)) {
        q = c;
        progress = true;
        break;
      }
    }
  }
  return q;
}

TEST_F(SqlDifferential, GeneratedQueries) {
  Generator generate(random);
  const int count = QueryCount();
  int mismatches = 0;
  // Stops after five mismatches, so one engine fault does not flood the output with reports.
  for (int n = 0; n < count && mismatches < 5; ++n) {
    const Query q = generate.Any();
    const std::string mismatch = Mismatch({"", q.Text(), q.Order(), ""});
    if (mismatch.empty()) continue;
    ++mismatches;
    // differs accepts a candidate only when neither engine fails. A reduction therefore never
    // turns a wrong result into an error case.
    const Query reduced = Reduce(q, [&](const Query& c) {
      const std::string ours = c.Text();
      const DiffResult a = engines.Ours(ours);
      const DiffResult b = engines.Theirs(ToSqliteDialect(ours));
      return !a.Failed && !b.Failed && !CompareResults(a, b, c.Order()).empty();
    });
    // The report holds the full mismatch and the reduced query in both dialects.
    ADD_FAILURE() << "generated query " << n << ": " << mismatch << "\n  reduced: " << reduced.Text()
                  << "\n  reduced for SQLite: " << ToSqliteDialect(reduced.Text());
  }
}

TEST_F(SqlDifferential, GeneratedFaultCases) {
  Generator generate(random);
  // A third of the query count, at least one.
  const int count = std::max(QueryCount() / 3, 1);
  int mismatches = 0;
  for (int n = 0; n < count && mismatches < 5; ++n) {
    // Each fault case is reported without reduction.
    const Query q = generate.FaultCase();
    const std::string mismatch = Mismatch({"", q.Text(), q.Order(), ""});
    if (mismatch.empty()) continue;
    ++mismatches;
    ADD_FAILURE() << "generated fault case " << n << ": " << mismatch;
  }
}

TEST_F(SqlDifferential, GeneratedChanges) {
  Generator generate(random);
  // A fifth of the query count, at least one.
  const int count = std::max(QueryCount() / 5, 1);
  int mismatches = 0;
  for (int n = 0; n < count && mismatches < 5; ++n) {
    const std::string text = generate.Change();
    // Names w as the changed table, so each change first refills w and then compares its contents.
    const std::string mismatch = Mismatch({"", text, {}, "w"});
    if (mismatch.empty()) continue;
    ++mismatches;
    ADD_FAILURE() << "generated change " << n << ": " << mismatch;
  }
}

}  // namespace
}  // namespace lumora::testing
