#pragma once
// Option code strings and template detail strings, as every reader of a
// style (engine, style editor, DDE answers) reads them.
//
// An option code string is a run of entries "cd(value)cd", separated by one
// blank; a code is two characters. Nothing is escaped: the first opening
// mark wins, even inside another code's value.
//
// A template sequence is the item labels, each followed by ", " (the last
// one too); its detail string holds per item
//     Label "{ " codes " }" Label "; "
// and an item's codes are found by its label and the labels of its
// neighbours in the sequence.

#include <string>
#include <string_view>

namespace lumora::citation {

// The value of code in codes: with o the position of the first code + "("
// and c that of the first ")" + code, empty when o is 0 or c is not greater
// than o + 3, else the text from o + 3 to c - 1. Exact, case-sensitive.
std::string codeValue(std::string_view codes, std::string_view code);

// codes with the value that codeValue reads for code replaced by value
// (the working copy of an item's codes); codes unchanged when the code has
// no value there.
std::string withCodeValue(std::string_view codes, std::string_view code, std::string_view value);

// The option code string of one template item of detail: label is the
// item's label, previous and next the neighbouring labels of the sequence
// (empty for the first and the last item). Empty when a pattern is not
// found. Two items with equal labels and equal neighbours both read the
// codes of the first.
std::string itemCodes(std::string_view detail, std::string_view previous, std::string_view label,
                      std::string_view next);

// The codes of the first item named exactly label, whatever its
// neighbours: from the first label + "{ " that starts an item (at the
// start of detail or after "; ") to the next " }" + label. A "Title{ "
// inside "Secondary Title{ " or "Short Title{ " is not the Title item.
// Empty when there is no such item or it is not closed.
std::string itemBlock(std::string_view detail, std::string_view label);

}  // namespace lumora::citation
