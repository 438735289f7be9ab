#pragma once

// Resource identifiers shared by orvantis_demo.rc and the code. The icon has the
// lowest number, so it is also the executable's own icon.
#define IDI_FORM1 1
