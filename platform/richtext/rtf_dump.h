#pragma once
// DumpDocument: an rtf::Document as indented text, one item a line, with
// only the properties that differ from their defaults. rtf2text --model
// prints it, and tests compare models through it.

#include <string>

#include "platform/richtext/rtf_document.h"

namespace lumora::rtf {

std::string DumpDocument(const Document& doc);

}  // namespace lumora::rtf
