#pragma once
// Title capitalisation, as a template item's codes ask for it:
//   tc "no" or empty   the title as entered
//   tc "yes"           headline style
//   tc "sc"            sentence style
//   any other tc       an empty title (the style editor writes none)
// and then sd "yes", when bp and ap of the codes both hold a double quote:
// every double quote of the title becomes an apostrophe (the title is set
// in double quotes by the text around it).
//
// Words. The title is cut at blanks; a word is everything between two
// blanks, punctuation included. Several blanks in a row are kept, and the
// empty words between them decide nothing: a word after ".  " starts a
// sentence as one after ". " does.
//
// Headline style, word by word:
//  1. a word starts a sentence when it is the first, or when the word before
//     it ends with "." or ":";
//  2. the first case word (from the top) that equals the word exactly, or
//     equals its lower-case form, decides: exactly, the word stays as typed;
//     the lower-case form, the word is lowered; at a sentence start it is
//     capitalised (first character upper, the rest lower), except that a
//     word equal to a line not in lower case (an acronym, a name) stays as
//     typed there too: "DNA repair" must not become "Dna Repair";
//  3. no case word decides: capitalised;
//  4. a word that begins with a double quote or an apostrophe then has its
//     first two characters upper and the rest lower;
//  5. a word that begins with "(" or "[" then has its second character
//     upper;
//  6. at the end every character after a "-" is upper-cased.
// Sentence style, word by word:
//  1. a word starts a sentence when it is the first, or when the word before
//     it ends with "!", ".", ":" or "?";
//  2. the word's key is its letters (of any script), digits (not in the web
//     server's form), "-" and "'"; when no case word equals the key without
//     regard to case, the word is lowered;
//  3. at a sentence start a word that begins with a letter gets that letter
//     upper-cased, any other word its second character.
// Case mapping is the simple one-to-one map over code points.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::citation {

// Whether the sentence-style key keeps digits: the desktop program's does,
// the web server's does not.
enum class SentenceKeyDigits { Keep, Drop };

std::string CapitaliseTitle(std::string_view title, std::string_view codes, const std::vector<std::string>& caseWords,
                            SentenceKeyDigits digits = SentenceKeyDigits::Keep);

// Whether codes ask for a capitalisation that reads the case word list.
bool TitleCaseReadsWords(std::string_view codes);

}  // namespace lumora::citation
