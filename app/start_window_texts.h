#pragma once

// The texts of the start window and of the files beside it, used exactly as they
// are here. UTF-8.

namespace orvantis {

inline constexpr char kApplicationTitle[] = "OrvantisDemo";
inline constexpr char kWindowTitle[] = "Orvantis Demo";
inline constexpr char kStartCaption[] = "Start";
inline constexpr char kCloseWarning[] = "Do not close me !";
inline constexpr char kMainProgramFileName[] = "orvantis.run";
inline constexpr char kNameRecordFileName[] = "orvantis.dat";
inline constexpr char kDemoArgument[] = "Demo";
inline constexpr char kMissingMainProgramMessage[] =
    "The Demo starter should be copied in the same folder than Orvantis software";
inline constexpr char kLaunchFailedMessage[] = "The Orvantis software could not be started.";

}  // namespace orvantis
