#include "native_path.h"

namespace orvantis {

std::string NativePath::ToUtf8() const { return value_; }

}  // namespace orvantis
