#include "platform/data/object.h"

namespace lumora {

TObject::~TObject() = default;

}  // namespace lumora
