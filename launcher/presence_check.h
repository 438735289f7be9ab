#pragma once

#include <functional>

#include "native_path.h"

namespace orvantis {

// True when `path` names a present, normal file: not a directory, not hidden (and,
// on Windows, not a system file or volume label); read-only files count. Before it
// answers it yields once to pending window events through `yieldToPendingEvents`.
// A failed lookup means "absent"; an error raised by the yield is passed on.
bool FileExists(const NativePath& path, const std::function<void()>& yieldToPendingEvents = {});

// Platform part: the lookup alone. May throw; FileExists turns that into false.
bool IsNormalFile(const NativePath& path);

}  // namespace orvantis
