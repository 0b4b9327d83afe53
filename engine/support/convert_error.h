#pragma once
// The conversion error of the engine's text readers is the dataset
// framework's (platform/data/convert_error.h), taken into the engine's
// namespace.

#include "platform/data/convert_error.h"

namespace molvex {

using lumora::EConvertError;
using lumora::RaiseConvertError;

}  // namespace molvex
