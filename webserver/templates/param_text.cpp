/*
 * Converts one text into a typed statement parameter, choosing the conversion from the parameter's
 * existing data type.
 */
#include "webserver/templates/param_text.h"

#include <stdexcept>

#include "platform/data/convert_error.h"
#include "platform/data/dataset/params.h"
#include "platform/data/format_settings.h"
#include "platform/sys/format_settings.h"

namespace lumora::web {

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

void SetParamFromText(TParam& param, const std::string& given, const sys::FormatSettings& formats) {
  // "0" is folded to empty before the switch. Strings and integers are then cleared to null, a
  // Boolean becomes false, and the other types hand an empty text to their parsers.
  const std::string text = given == "0" ? std::string() : given;
  switch (param.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: {
      // The declared type is saved and reassigned after Clear or SetValue, so a null or variant
      // assignment leaves the parameter with the type it had.
      const TFieldType type = param.DataType;
      if (text.empty()) {
        param.Clear();
      } else {
        param.SetValue(Variant(text));
      }
      param.DataType = type;
      return;
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint: {
      const TFieldType type = param.DataType;
      if (text.empty()) {
        param.Clear();
      } else {
        std::int64_t value = 0;
        // Unlike float and currency, an unparsable integer becomes 0 instead of raising. Types
        // other than ftLargeint are stored as int variants.
        if (!TryStrToInt64(text, value)) value = 0;
        param.SetValue(type == TFieldType::ftLargeint ? Variant(value) : Variant(static_cast<int>(value)));
      }
      param.DataType = type;
      return;
    }
    case TFieldType::ftBoolean:
      // Only the first character counts: "True", "t" and "tx" are true, while "yes" and "1" are
      // false.
      param.SetAsBoolean(!text.empty() && (text[0] == 'T' || text[0] == 't'));
      return;
    case TFieldType::ftFloat: {
      double value = 0;
      if (!TryStrToFloat(text, value)) RaiseConvertError(Quoted(text) + " is not a valid floating point value");
      param.SetAsFloat(value);
      return;
    }
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: {
      std::int64_t value = 0;
      if (!TryStrToCurr(text, value)) RaiseConvertError(Quoted(text) + " is not a valid floating point value");
      // TryStrToCurr yields a 64-bit integer, which is stored through the setter matching the
      // declared type.
      if (param.DataType == TFieldType::ftBCD) {
        param.SetAsBCD(value);
      } else {
        param.SetAsCurrency(value);
      }
      return;
    }
    case TFieldType::ftDate:
      param.SetAsDate(formats.StrToDate(text));
      return;
    case TFieldType::ftTime:
      param.SetAsTime(formats.StrToTime(text));
      return;
    case TFieldType::ftDateTime:
      param.SetAsDateTime(formats.StrToDateTime(text));
      return;
    case TFieldType::ftBlob:
      param.SetAsBlob(text);
      return;
    default:
      throw std::runtime_error("Unmatched parameter type for [" + param.Name + "]");
  }
}

}  // namespace lumora::web
