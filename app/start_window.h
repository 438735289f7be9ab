#pragma once

// Everything the start window's code shares, for a reader who wants it all at
// once; each part has a header of its own.

#include "launcher_services.h"
#include "start_sequence.h"
#include "start_window_texts.h"
#include "start_window_view.h"
#include "system_launcher_services.h"
#include "untrapped_error.h"
