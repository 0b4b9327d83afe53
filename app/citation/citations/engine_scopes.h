#pragma once
// Scopes the citation builders use to leave the engine as they found it,
// also when formatting fails.

#include "app/citation/stores.h"

namespace lumora::citation {

// Gives a flag a value for the life of the scope, then the one it had.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Makes the reference that was current current again when it ends.
class CurrentReferenceScope {
 public:
  explicit CurrentReferenceScope(ReferenceStore& refs) : refs_(refs), saved_(refs.CurrentRefId()) {}
  ~CurrentReferenceScope() {
    if (saved_ != 0) refs_.Locate(saved_);
  }
  CurrentReferenceScope(const CurrentReferenceScope&) = delete;
  CurrentReferenceScope& operator=(const CurrentReferenceScope&) = delete;

 private:
  ReferenceStore& refs_;
  long long saved_;
};

}  // namespace lumora::citation
