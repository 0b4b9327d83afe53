#pragma once
// TMolvexBlobStream: the stream over one BLOB field of a TMolvexDataSet,
// working on the record buffer of the dataset's state when it was made.
// Every operation goes to the engine cursor's BLOB operations; the engine
// keeps the value open on the record until the record is posted or
// cancelled.
//
// States:
//  1. unopened: the dataset had no record buffer (an empty dataset); reads
//     and writes do nothing and give 0;
//  2. opened: the value is open for this stream, or was already open and
//     modified in this edit (a second stream shares it);
//  3. destroyed: a stream that wrote marks the field modified and keeps the
//     value open for the post; otherwise (and always in the filter and
//     old-value states) the value is released.
// The position is a signed 32-bit offset; a seek beyond it raises.

#include <cstdint>

#include "platform/data/dataset/dataset_types.h"
#include "platform/data/stream.h"

namespace lumora {
class TField;
}

namespace molvex {

class TMolvexDataSet;

class TMolvexBlobStream : public lumora::TStream {
 public:
  // Write modes need an edit or insert and a field that is not read-only.
  TMolvexBlobStream(lumora::TField* field, lumora::TBlobStreamMode mode);
  ~TMolvexBlobStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // The position is not checked against the size.
  std::int64_t Seek(std::int64_t offset, lumora::TSeekOrigin origin) override;
  std::int64_t Size() override { return GetBlobSize(); }
  // Moves to size and cuts there.
  void SetSize(std::int64_t size) override;
  // Cuts the value at the position.
  void Truncate();
  std::int32_t GetBlobSize();
  bool Opened() const { return opened_; }
  bool Modified() const { return modified_; }

 private:
  lumora::TField* field_;
  TMolvexDataSet* dataset_;
  lumora::TRecordBuffer record_ = nullptr;
  std::uint16_t fieldNo_ = 0;
  bool opened_ = false;
  bool modified_ = false;
  std::int32_t position_ = 0;
};

}  // namespace molvex
