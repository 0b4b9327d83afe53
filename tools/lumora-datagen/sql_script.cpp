#include "tools/lumora-datagen/sql_script.h"

#include "tools/lumora-datagen/source_text.h"
#include "tools/lumora-datagen/vocab_error.h"

namespace lumora::vocab {

namespace {

// kEnd marks the end of the text; kQuotedName comes from "..." or [...], kString from '...'.
enum class TokenKind { kEnd, kName, kQuotedName, kString, kNumber, kSymbol };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  int line = 0;

  // Only unquoted names count as keywords, so a quoted "TEXT" is read as a name.
  bool Is(std::string_view word) const { return kind == TokenKind::kName && SameText(text, word); }
  bool IsSymbol(char c) const { return kind == TokenKind::kSymbol && text.size() == 1 && text[0] == c; }
  // String literals count as names, so a table name or index entry may be written in single
  // quotes.
  bool IsNameLike() const { return kind == TokenKind::kName || kind == TokenKind::kQuotedName || kind == TokenKind::kString; }
};

class Scanner {
 public:
  Scanner(const std::string& path, std::string_view text) : path_(path), text_(text) {}

  Token Next() {
    SkipBlanks();
    Token t;
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    const char c = text_[pos_];
    // Names may hold bytes from 0x80 up, so UTF-8 letters stay inside one name token.
    if (IsNameStart(c)) {
      const size_t start = pos_;
      while (pos_ < text_.size() && (IsNameStart(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
      t.kind = TokenKind::kName;
      t.text = std::string(text_.substr(start, pos_ - start));
    } else if (IsDigit(c)) {
      const size_t start = pos_;
      while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
      t.kind = TokenKind::kNumber;
      t.text = std::string(text_.substr(start, pos_ - start));
    } else if (c == '"' || c == '\'') {
      t.kind = c == '"' ? TokenKind::kQuotedName : TokenKind::kString;
      t.text = Quoted(c, c);
    } else if (c == '[') {
      t.kind = TokenKind::kQuotedName;
      t.text = Quoted('[', ']');
    } else {
      // Any other byte is a one-character symbol, so "<>" arrives as two tokens.
      t.kind = TokenKind::kSymbol;
      t.text = std::string(1, c);
      ++pos_;
    }
    return t;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  }

  void SkipBlanks() {
    for (;;) {
      // Every byte up to 32, space included, is a blank; counting LF here keeps each token's line
      // right.
      if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
      } else if (text_.substr(pos_).starts_with("/*")) {
        const int start = line_;
        const size_t end = text_.find("*/", pos_ + 2);
        // An unclosed comment is reported at the line where it opens.
        if (end == std::string_view::npos) RaiseAt(path_, start, "comment without its closing */");
        for (size_t i = pos_; i < end; ++i) line_ += text_[i] == '\n';
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }

  // A quoted name or string; the closing quote written twice stands for one.
  std::string Quoted(char open, char close) {
    // Errors name the line of the opening quote, not where the text ran out.
    const int start = line_;
    std::string out;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) RaiseAt(path_, start, std::string("no closing ") + close);
      const char c = text_[pos_++];
      if (c == '\n') ++line_;
      if (c == close) {
        // Doubling applies only when both quotes are the same character: 'it''s' gives it's, while
        // inside [...] the first ] always closes.
        if (open == close && pos_ < text_.size() && text_[pos_] == close) {
          out += close;
          ++pos_;
          continue;
        }
        return out;
      }
      out += c;
    }
  }

  // Only a reference is kept, so the path string and the text must outlive the Scanner.
  const std::string& path_;
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Reads one CREATE TABLE statement after its CREATE TABLE words.
class CreateTableReader {
 public:
  CreateTableReader(const std::string& path, Scanner& scanner) : path_(path), scanner_(scanner) {}

  // Returns false when the statement is not a table definition after all.
  bool Read(TableDef& table, Token& tok) {
    tok = scanner_.Next();
    // The two tokens after IF are passed over as NOT EXISTS.
    if (tok.Is("IF")) {
      scanner_.Next();  // NOT
      scanner_.Next();  // EXISTS
      tok = scanner_.Next();
    }
    if (tok.Is("MEMORY")) tok = scanner_.Next();
    // Returning false leaves tok on the token that was not a name, and the caller goes on scanning
    // from there.
    if (!tok.IsNameLike()) return false;
    table.name = tok.text;
    tok = scanner_.Next();
    if (tok.IsSymbol('\\')) {  // database \ table
      table.name = scanner_.Next().text;
      tok = scanner_.Next();
    }
    if (!tok.IsSymbol('(')) return false;
    tok = scanner_.Next();
    while (!tok.IsSymbol(')')) {
      if (tok.kind == TokenKind::kEnd) RaiseAt(path_, table.line, "CREATE TABLE " + table.name + " without its closing parenthesis");
      // An unquoted column named like one of the tail words ends the column list, so such a column
      // has to be quoted to be read as a column.
      if (tok.kind == TokenKind::kName && StartsTail(tok)) {
        ReadTail(table, tok);
        break;
      }
      ReadColumn(table, tok);
      // ReadColumn leaves tok past the column's options, normally on the comma or the closing
      // parenthesis.
      if (tok.IsSymbol(',')) tok = scanner_.Next();
    }
    // Steps past the closing parenthesis, so the caller receives the token after the statement's
    // body.
    tok = scanner_.Next();
    return true;
  }

 private:
  // The words that end the column list: a key definition or a table option.
  static bool StartsTail(const Token& t) {
    static constexpr const char* kWords[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "ASC", "ASCENDING",
                                             "DESC", "DESCENDING", "NOCASE", "TEXT", "DESCRIPTION",
                                             "BLOB", "LANGUAGE", "ENCRYPTED", "USER", "LAST"};
    for (const char* w : kWords) {
      if (t.Is(w)) return true;
    }
    return false;
  }

  void ReadColumn(TableDef& table, Token& tok) {
    ColumnDef col;
    col.name = tok.text;
    col.line = tok.line;
    const Token type_word = scanner_.Next();
    // type_text joins the raw tokens without blanks: NUMERIC(10, 2) becomes "NUMERIC(10,2)" with
    // args {"10", "2"}, and VARCHAR(40) gives args {"40"}.
    col.type_text = type_word.text;
    std::vector<std::string> args;
    tok = scanner_.Next();
    if (tok.IsSymbol('(')) {
      col.type_text += "(";
      std::string arg;
      for (tok = scanner_.Next(); !tok.IsSymbol(')'); tok = scanner_.Next()) {
        if (tok.kind == TokenKind::kEnd) RaiseAt(path_, col.line, "type of " + col.name + " without its closing parenthesis");
        col.type_text += tok.text;
        if (tok.IsSymbol(',')) {
          args.push_back(arg);
          arg.clear();
        } else {
          arg += tok.text;
        }
      }
      args.push_back(arg);
      col.type_text += ")";
      tok = scanner_.Next();
    }
    // A quoted or symbolic type word leaves col.type empty, which the check reports as an unknown
    // type.
    if (type_word.kind == TokenKind::kName) col.type = NormaliseSqlType(type_word.text, args);
    SkipColumnOptions(tok);
    table.columns.push_back(std::move(col));
  }

  // AT n, DESCRIPTION text, NOT NULL, DEFAULT c, MIN c, MAX c, CHARCASE w,
  // in that order, each optional.
  void SkipColumnOptions(Token& tok) {
    // Consumes the keyword's value, allowing one sign before it: for DEFAULT -1 the first Next
    // reads "-", the second reads "1", and tok ends on the token after it.
    const auto constant = [&] {
      tok = scanner_.Next();
      if (tok.IsSymbol('+') || tok.IsSymbol('-')) scanner_.Next();
      tok = scanner_.Next();
    };
    // Each option takes a fixed number of tokens and is looked for once, in the order above; tok
    // ends on the first token none of them claims.
    if (tok.Is("AT")) {
      scanner_.Next();
      tok = scanner_.Next();
    }
    if (tok.Is("DESCRIPTION")) {
      scanner_.Next();
      tok = scanner_.Next();
    }
    if (tok.Is("NOT")) {
      scanner_.Next();
      tok = scanner_.Next();
    }
    if (tok.Is("DEFAULT")) constant();
    if (tok.Is("MIN") || tok.Is("MINIMUM")) constant();
    if (tok.Is("MAX") || tok.Is("MAXIMUM")) constant();
    if (tok.Is("CHARCASE")) {
      scanner_.Next();
      tok = scanner_.Next();
    }
  }

  // Key definition and table options up to the closing parenthesis; only
  // TEXT INDEX ( ... ) is kept.
  void ReadTail(TableDef& table, Token& tok) {
    // depth counts parentheses opened inside the tail, so the ) of PRIMARY KEY (a, b) does not end
    // the table.
    int depth = 0;
    for (;;) {
      if (tok.kind == TokenKind::kEnd) RaiseAt(path_, table.line, "CREATE TABLE " + table.name + " without its closing parenthesis");
      if (tok.IsSymbol('(')) {
        ++depth;
      } else if (tok.IsSymbol(')')) {
        // Returns with tok on the table's closing parenthesis, which Read then steps past.
        if (depth == 0) return;
        --depth;
      } else if (depth == 0 && tok.Is("TEXT")) {
        const int line = tok.line;
        tok = scanner_.Next();
        // continue skips the advance at the bottom, so the token after TEXT is examined itself; a
        // ( there is counted in depth.
        if (!tok.Is("INDEX")) continue;
        tok = scanner_.Next();
        if (!tok.IsSymbol('(')) continue;
        // The line of the TEXT word is kept for messages about the index.
        table.text_index_line = line;
        for (tok = scanner_.Next(); !tok.IsSymbol(')'); tok = scanner_.Next()) {
          if (tok.kind == TokenKind::kEnd) RaiseAt(path_, line, "TEXT INDEX without its closing parenthesis");
          // Commas and other symbols between the index names are dropped; the index's ) is never
          // seen by the depth count, just as its ( was not.
          if (tok.IsNameLike()) table.text_index.push_back(tok.text);
        }
      }
      tok = scanner_.Next();
    }
  }

  const std::string& path_;
  Scanner& scanner_;
};

}  // namespace

std::vector<TableDef> ReadCreateTables(const std::string& path, std::string_view script) {
  Scanner scanner(path, script);
  std::vector<TableDef> tables;
  // CREATE TABLE counts only at the start of the text or right after a semicolon, so those words
  // inside another statement are ignored.
  bool statement_start = true;
  Token tok = scanner.Next();
  while (tok.kind != TokenKind::kEnd) {
    if (statement_start && tok.Is("CREATE")) {
      const int line = tok.line;
      tok = scanner.Next();
      if (tok.Is("TABLE")) {
        TableDef table;
        table.line = line;
        CreateTableReader reader(path, scanner);
        if (reader.Read(table, tok)) tables.push_back(std::move(table));
        // continue re-examines the token after the table body, normally the ";" that lets the next
        // statement start.
        statement_start = false;
        continue;
      }
    }
    // A CREATE followed by anything but TABLE falls through here with the next token, so that
    // statement is passed over.
    statement_start = tok.IsSymbol(';');
    tok = scanner.Next();
  }
  return tables;
}

}  // namespace lumora::vocab
