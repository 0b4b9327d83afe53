#pragma once
// The root of the framework's classes and its plain notification: every
// event handler gets the object that raised it as its Sender.

#include <functional>

namespace lumora {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace lumora
