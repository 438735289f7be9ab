#include "native_path.h"
#include "win32_text.h"

namespace orvantis {

std::string NativePath::ToUtf8() const { return win32::ToUtf8(value_); }

}  // namespace orvantis
