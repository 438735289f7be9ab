#pragma once

#include <functional>

#include "native_path.h"

namespace orvantis {

// True when `path` names a present, normal file: not a directory, not hidden (and,
// on Windows, not a system file or volume label); read-only files count. Before it
// answers it yields once to pending window events through `yieldToPendingEvents`.
// It never fails: every error, in the lookup or in the yield, means "absent".
bool FileExists(const NativePath& path, const std::function<void()>& yieldToPendingEvents = {});

// Platform part: the lookup alone. May throw; FileExists turns that into false.
bool IsNormalFile(const NativePath& path);

}  // namespace orvantis
