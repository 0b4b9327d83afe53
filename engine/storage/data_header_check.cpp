#include "engine/storage/data_header_check.h"

#include <algorithm>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"
#include "engine/support/table_cipher.h"
#include "engine/support/utf8_text.h"
#include "platform/data/text.h"

namespace molvex {

namespace {

bool ValidFirstNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

// How a fault ends its log line.
enum class Fix { Fixed, CannotFix };

class TDataWalk {
 public:
  TDataWalk(const THeaderCheckContext& context, TDataHeader& header, std::vector<TFieldDesc>& descs,
       std::uint64_t fileSize)
      : c_(context), header_(header), descs_(descs), fileSize_(fileSize) {}

  THeaderCheckResult Run();

 private:
  bool Checking() const { return c_.Mode == THeaderCheckMode::Check; }
  bool Repairing() const { return c_.Mode == THeaderCheckMode::Repair; }

  [[noreturn]] void Raise(std::uint16_t code) const {
    RaiseEngineError(code, {}, {}, c_.DatabaseName, c_.TableName);
  }

  void Emit(const std::string& line) {
    if (c_.Log) c_.Log(line);
  }

  // A fault of one field: raises in Check mode, else logs it with the
  // " in table header" ending of field messages.
  void FieldFault(const std::string& message, Fix fix) {
    result_.Sound = false;
    if (Checking()) Raise(MOLVEX_HEADERCORRUPT);
    std::string line = message + " in table header";
    if (Repairing()) line += fix == Fix::Fixed ? ", error fixed" : ", error cannot be fixed";
    Emit(line);
  }

  // The field-length messages carry the size in parentheses before their
  // own ending.
  void FieldLengthFault(std::string_view name, unsigned size, Fix fix) {
    result_.Sound = false;
    if (Checking()) Raise(MOLVEX_HEADERCORRUPT);
    std::string line =
        "Invalid field length for field " + std::string(name) + " in table header (" + std::to_string(size);
    if (!Repairing()) {
      line += ")";
    } else {
      line += fix == Fix::Fixed ? "), error fixed" : "), error cannot be fixed";
    }
    Emit(line);
  }

  // A fault of the whole header: the message alone, or with its repair
  // ending.
  void HeaderFault(const std::string& message, Fix fix) {
    result_.Sound = false;
    if (Checking()) Raise(MOLVEX_HEADERCORRUPT);
    std::string line = message;
    if (Repairing()) line += fix == Fix::Fixed ? ", error fixed" : ", error cannot be fixed";
    Emit(line);
  }

  void CheckField(std::size_t index, std::uint32_t& runningOffset);
  void CheckName(std::size_t index);
  bool DuplicateName(std::size_t index) const;
  void CheckValueText(TFieldDesc& d, TFieldDescText which, const char* what);
  void CheckHeaderTexts();
  void CheckRecords();

  const THeaderCheckContext& c_;
  TDataHeader& header_;
  std::vector<TFieldDesc>& descs_;
  std::uint64_t fileSize_;
  THeaderCheckResult result_;
};

THeaderCheckResult TDataWalk::Run() {
  if (Checking()) {
    if (header_.Version() != kDataFileVersion) Raise(MOLVEX_OLDVERSION);
    if (header_.LanguageId() != 0 && c_.LocaleInstalled &&
        !c_.LocaleInstalled(header_.LanguageId(), header_.SortId())) {
      Raise(MOLVEX_CANNOTLOADLDDRV);
    }
    // The descriptors in memory are the ones the header counts; a file
    // whose count exceeds the limit never gets this far.
    if (header_.FieldCount() != descs_.size() || descs_.size() > kMaxFields) {
      Raise(MOLVEX_HEADERCORRUPT);
    }
  }

  std::uint32_t runningOffset = kRecordHeaderSize;
  for (std::size_t i = 0; i < descs_.size(); ++i) CheckField(i, runningOffset);
  result_.ComputedRecordSize = runningOffset;

  if (header_.RecordSize() != runningOffset) {
    bool fits = runningOffset <= kMaxRecordSize;
    HeaderFault("Invalid physical record length in table header", fits ? Fix::Fixed : Fix::CannotFix);
    if (Repairing() && fits) header_.SetRecordSize(static_cast<std::uint16_t>(runningOffset));
  }

  CheckRecords();

  std::uint32_t blobFields = 0;
  for (const TFieldDesc& d : descs_) {
    if (d.DataType() == dtBlob) ++blobFields;
  }
  // More BLOB fields than a BLOB file can serve cannot be repaired.
  if (header_.BlobFieldCount() != blobFields || blobFields > kMaxBlobFields) {
    bool fits = blobFields <= kMaxBlobFields;
    HeaderFault("Invalid BLOB field count in table header", fits ? Fix::Fixed : Fix::CannotFix);
    if (Repairing() && fits) header_.SetBlobFieldCount(static_cast<std::uint16_t>(blobFields));
  }

  CheckHeaderTexts();

  if (Repairing()) {
    header_.SetVersion(kDataFileVersion);
    header_.SetFreeHead(0);
  }
  return result_;
}

void TDataWalk::CheckField(std::size_t index, std::uint32_t& runningOffset) {
  TFieldDesc& d = descs_[index];
  std::uint16_t position = static_cast<std::uint16_t>(index + 1);

  CalcFieldPhysicalSize(d);
  CalcFieldPhysicalDecimals(d);

  CheckName(index);
  std::string name(d.FieldName());

  if (d.DataType() == dtUnknown) {
    FieldFault("Invalid field data type (Unknown) for field " + name, Fix::CannotFix);
  }
  if (TypeHasSize(d.DataType())) {
    if (d.FieldSize() == 0) {
      FieldLengthFault(name, 0, Fix::CannotFix);
    } else if (d.FieldSize() > kMaxFieldSize) {
      FieldLengthFault(name, d.FieldSize(), Fix::Fixed);
      if (Repairing()) {
        d.SetFieldSize(kMaxFieldSize);
        CalcFieldPhysicalSize(d);
      }
    }
  } else if (d.FieldSize() != 0) {
    FieldFault("Invalid field length for field " + name, Fix::Fixed);
    if (Repairing()) {
      d.SetFieldSize(0);
      CalcFieldPhysicalSize(d);
    }
  }

  CheckValueText(d, TFieldDescText::DefaultValue, "default");
  CheckValueText(d, TFieldDescText::MinValue, "minimum");
  CheckValueText(d, TFieldDescText::MaxValue, "maximum");

  if (d.Decimals() != 0 && d.DataType() != dtBCD) {
    FieldFault("Invalid field decimals for field " + name, Fix::Fixed);
    if (Repairing()) {
      d.SetDecimals(0);
      d.SetPhysicalDecimals(0);
    }
  }

  std::uint32_t wanted = d.IsAutoInc() ? kAutoIncFieldOffset : runningOffset;
  if (d.FieldOffset() != wanted) {
    bool fits = wanted <= 0xFFFF;
    FieldFault("Invalid field offset for field " + name, fits ? Fix::Fixed : Fix::CannotFix);
    if (Repairing() && fits) d.SetFieldOffset(static_cast<std::uint16_t>(wanted));
  }
  runningOffset += d.StoredSize();

  if (d.FieldNumber() != position) {
    FieldFault("Invalid field number for field " + name, Fix::Fixed);
    if (Repairing()) d.SetFieldNumber(position);
  }

  // Texts whose length byte overruns its slot. The name's was looked at
  // with the name; the qualified and database names are filled in by
  // cursors and mean nothing in a file, so repair clears them.
  if (!d.TextLengthValid(TFieldDescText::Description)) {
    FieldFault("Invalid field description for field " + name, Fix::Fixed);
    if (Repairing()) d.SetDescription(d.Description());
  }
  if (!d.TextLengthValid(TFieldDescText::QualifiedName) || !d.TextLengthValid(TFieldDescText::DatabaseName)) {
    FieldFault("Invalid field qualified name for field " + name, Fix::Fixed);
    if (Repairing()) {
      d.SetQualifiedName({});
      d.SetDatabaseName({});
    }
  }
}

void TDataWalk::CheckName(std::size_t index) {
  TFieldDesc& d = descs_[index];
  std::string upper = Utf8UpperCase(d.FieldName());
  if (upper.empty()) {
    std::string number = std::to_string(d.FieldNumber());
    FieldFault("Invalid field name (blank) for field # " + number, Fix::Fixed);
    if (Repairing()) d.SetFieldName("Repaired_Fld" + number);
    return;
  }
  if (!ValidFirstNameByte(static_cast<unsigned char>(upper[0]))) {
    FieldFault("Invalid field name (first character) for field " + std::string(d.FieldName()), Fix::Fixed);
    if (Repairing()) d.SetFieldName("_" + std::string(d.FieldName()));
  }
  if (!d.TextLengthValid(TFieldDescText::Name)) {
    FieldFault("Invalid field name (too long) for field " + std::string(d.FieldName()), Fix::Fixed);
    if (Repairing()) d.SetFieldName(std::string(d.FieldName()));
  }
  if (DuplicateName(index)) {
    FieldFault("Invalid field name (duplicate) for field " + std::string(d.FieldName()), Fix::Fixed);
    if (Repairing()) d.SetFieldName(std::to_string(d.FieldNumber()) + std::string(d.FieldName()));
  }
}

bool TDataWalk::DuplicateName(std::size_t index) const {
  std::string_view mine = lumora::text::Trimmed(descs_[index].FieldName());
  for (std::size_t j = 0; j < descs_.size(); ++j) {
    if (j != index && SameNameText(lumora::text::Trimmed(descs_[j].FieldName()), mine)) return true;
  }
  return false;
}

void TDataWalk::CheckValueText(TFieldDesc& d, TFieldDescText which, const char* what) {
  bool valid = d.TextLengthValid(which);
  if (valid && c_.ValueTextValid) valid = c_.ValueTextValid(d.Text(which), d.DataType());
  if (!valid) {
    FieldFault(std::string("Invalid ") + what + " value for field " + std::string(d.FieldName()), Fix::Fixed);
    if (Repairing()) d.SetText(which, {});
  }
}

void TDataWalk::CheckRecords() {
  std::uint64_t dataStart = kDataHeaderSize + 768ull * descs_.size();
  // After a repair the fixed record size counts; a record size that cannot
  // hold a record header (verifying a damaged file) is replaced by the
  // computed one so that the counts below stay meaningful.
  std::uint32_t recordSize = header_.RecordSize();
  if (recordSize < kRecordHeaderSize) recordSize = result_.ComputedRecordSize;

  std::uint64_t bytes = fileSize_ > dataStart ? fileSize_ - dataStart : 0;
  std::uint64_t remainder = bytes % recordSize;
  if (remainder != 0) {
    HeaderFault("Physical records not aligned on even record size boundaries", Fix::Fixed);
    if (Repairing()) {
      result_.CutFile = true;
      result_.CutFileTo = fileSize_ - remainder;
      bytes -= remainder;
    }
  }
  std::uint64_t count = bytes / recordSize;

  // A count beyond the format's limit cannot be written into the header.
  if (static_cast<std::uint64_t>(static_cast<std::int64_t>(header_.NextRecordNumber())) != count + 1) {
    bool fits = count <= static_cast<std::uint64_t>(kMaxRecords);
    HeaderFault("Physical record count not correct", fits ? Fix::Fixed : Fix::CannotFix);
    if (Repairing() && fits) header_.SetNextRecordNumber(static_cast<std::int32_t>(count + 1));
  }
  std::int32_t head = header_.FreeHead();
  if (head < 0 || static_cast<std::uint64_t>(head) > count) {
    HeaderFault("Invalid next free record pointer", Fix::Fixed);
    if (Repairing()) header_.SetFreeHead(0);
  }
}

// The text of a slot cut back to a sequence start, in file form (deciphered
// for the cut and enciphered again when the table is encrypted).
std::string CutHeaderText(std::string_view raw, bool encrypted) {
  std::string text(raw);
  if (encrypted && !text.empty())
    DecryptBuffer(text.data(), static_cast<std::uint32_t>(text.size()), CheckKeyBytes);
  text.resize(Utf8CutLength(text, text.size()));
  if (encrypted && !text.empty())
    EncryptBuffer(text.data(), static_cast<std::uint32_t>(text.size()), CheckKeyBytes);
  return text;
}

void TDataWalk::CheckHeaderTexts() {
  if (!header_.DescriptionLengthValid()) {
    HeaderFault("Invalid table description in table header", Fix::Fixed);
    if (Repairing()) header_.SetRawDescription(CutHeaderText(header_.RawDescription(), header_.Encrypted()));
  }
  // A password cut to its slot, byte for byte, is the one every reader of
  // the file has used, since no reader looks past the slot.
  if (!header_.PasswordLengthValid()) {
    HeaderFault("Invalid table password in table header", Fix::Fixed);
    if (Repairing()) header_.SetRawPassword(std::string(header_.RawPassword()));
  }
}

}  // namespace

THeaderCheckResult CheckDataHeader(const THeaderCheckContext& context, TDataHeader& header,
                                   std::vector<TFieldDesc>& descs, std::uint64_t fileSize) {
  return TDataWalk(context, header, descs, fileSize).Run();
}

std::uint32_t ComputeRecordSize(const std::vector<TFieldDesc>& descs) {
  std::uint32_t size = kRecordHeaderSize;
  for (const TFieldDesc& d : descs) size += d.StoredSize();
  return size;
}

bool RecordLayoutSound(const std::vector<TFieldDesc>& descs, std::uint32_t recordSize) {
  if (recordSize < kRecordHeaderSize || recordSize > kMaxRecordSize) return false;
  if (ComputeRecordSize(descs) != recordSize) return false;
  for (const TFieldDesc& d : descs) {
    if (d.IsAutoInc()) {
      if (d.FieldOffset() != kAutoIncFieldOffset) return false;
      continue;
    }
    // Values are written by their type: the physical size must be the one
    // the type gives, so that no value reaches past its room.
    if (TypeHasSize(d.DataType()) && (d.FieldSize() == 0 || d.FieldSize() > kMaxFieldSize)) return false;
    if (d.PhysicalSize() != PhysicalSizeOfType(d.DataType(), d.FieldSize())) return false;
    std::uint32_t stored = d.StoredSize();
    if (stored == 0) continue;
    if (d.FieldOffset() < kRecordHeaderSize || d.FieldOffset() + stored > recordSize) return false;
  }
  return true;
}

}  // namespace molvex
