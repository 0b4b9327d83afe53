#pragma once
// What the style dialogs share when they turn a code string into controls
// and back: item numbers of radio groups and lists, yes/no boxes, the
// middle-dot text boxes, and the check that a built string reads back what
// was written.
//
// A code's value is read up to the first closing token ")xx" of the whole
// string, so a value that holds such a token (a replacement text "x)rt", or
// a text before "see)rd" standing ahead of rd) would come back cut or empty
// the next time the style is read. The builders check the string they made
// by reading every code back, and refuse it with CodeValueError naming the
// code and the token; nothing is written then.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::styles {

class CodeValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~CodeValueError() override;
};

// An item number read from a code: the decimal number when it names one of
// `count` items or is -1 (nothing selected), else `missing` (also for a
// missing code and a text that is not a number).
int ReadItem(std::string_view value, int count, int missing);
// "yes" checks a box; anything else (also "true", "false") leaves it clear.
inline bool ReadYes(std::string_view value) { return value == "yes"; }
inline const char* YesNo(bool checked) { return checked ? "yes" : "no"; }

// The stored form of a text box's value: middle dots back to blanks unless
// the double-byte format is on.
std::string StoredText(std::string_view shown, bool formatDoubleByte);
// The shown form of a stored value: blanks as middle dots unless the
// double-byte format is on.
std::string ShownText(std::string_view stored, bool formatDoubleByte);

// One code of a string being built, and the whole string: the codes joined
// by single blanks.
struct CodeValue {
  std::string code, value;
};
std::string JoinCodes(const std::vector<CodeValue>& codes);

// Reads each code back from built and raises CodeValueError when one does
// not give the value written.
void CheckReadBack(std::string_view built, const std::vector<CodeValue>& written);

// A check box of a member that writes back the stored text untouched: a
// value that is neither "yes" nor "no" survives until the box is clicked.
struct KeptYesNo {
  bool checked = false;
  bool touched = false;
  std::string read;  // as stored; empty when missing

  static KeptYesNo Read(std::string_view value) { return {ReadYes(value), false, std::string(value)}; }
  void Set(bool on) {
    checked = on;
    touched = true;
  }
  std::string Value() const { return touched ? YesNo(checked) : read; }
  bool operator==(const KeptYesNo&) const = default;
};

}  // namespace lumora::styles
