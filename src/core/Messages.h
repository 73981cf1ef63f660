// The fixed texts the controller shows the operator, in one place for the
// behaviours that show them and for the tools and tests that wait for one.
#pragma once

namespace fretlox {

inline constexpr const char* kHomingDoneText = "Initialisation is complete, enjoy playing!!";
inline constexpr const char* kHomingDoneTitle = "Initialisation complete";

// A homing run started while a motor still moves would take the end of that
// move for a stage of its own and leave the robot off its travel.
inline constexpr const char* kHomingWaitsText = "Waiting for the robot to finish its moves before homing";
inline constexpr const char* kHomingResetText = "Reset stops the motors and lets it home at once.";
inline constexpr const char* kHomingWaitedText =
    "The robot did not report the end of its moves, which must be over by now: homing";

inline constexpr const char* kInitialiseFirstText = "You have to initialise the system first";
inline constexpr const char* kInitialiseFirstTitle = "Initialise first";

inline constexpr const char* kLoadNeedsHomingText = "First you have to initialise the guitar!";
inline constexpr const char* kLoadNeedsHomingTitle = "Initialise first please";
inline constexpr const char* kSongRefusedTitle = "Song not loaded";
inline constexpr const char* kNoNotesText = "The song was not loaded: it has no notes.";

inline constexpr const char* kSongStaysText = "\nThe song loaded before stays loaded.";
inline constexpr const char* kNoSongText = "You haven't loaded a song yet, please load one first";
inline constexpr const char* kNoSongTitle = "No song loaded";
inline constexpr const char* kSongPlayedText = "Song has been played";
inline constexpr const char* kSongCancelledText = "Song has been cancelled during playing.";

inline constexpr const char* kSongPortLostText = "Song stopped: the robot's port was lost";
inline constexpr const char* kNotConnectedTitle = "Robot not connected";
// Where the operator changes the port without a restart.
inline constexpr const char* kChoosePortText = "Connect\u2026 (Ctrl+K) chooses another port";
// A song under way when the operator connects another port.
inline constexpr const char* kSongPortChangedText = "Song stopped: the robot's port changed";

// A homing run went its motor's whole travel without closing its switch: the
// board has switched the drivers off.
inline constexpr const char* kSwitchMissingText = "homing switch was not found: check its wiring";

// The board announced itself after a reset: it stands wherever its motors
// were when it reset, and knows nothing of the frames before.
inline constexpr const char* kRobotRestartedText =
    "The robot restarted: home the robot (Initialize) before any move, where it stands is not known";
inline constexpr const char* kSongRobotRestartedText = "Song stopped: the robot restarted";

// The board dropped a frame it could not read: whatever it asked for (a
// move, a press, a lift) never happened, and the console cannot tell which.
inline constexpr const char* kLineErrorText =
    "A command was lost on the line: home the robot (Initialize) before any move, where it stands is not known";
inline constexpr const char* kSongLineErrorText = "Song stopped: a command was lost on the line";

// A frame typed by hand may have moved anything.
inline constexpr const char* kSentByHandText =
    "Frame sent by hand: home the robot (Initialize) before playing, anything may have moved";

// A report the console waited for fell due unanswered: nothing will come.
inline constexpr const char* kLapsedWaitText = "Initialize, Stop Song or another click starts afresh";

// The frames still go out (the board may have a switch of its own), but a
// robot whose drivers are off will not move, and would not say so.
inline constexpr const char* kMotorsDisabledText = "Motors are disabled: tick Enable Motors";

}  // namespace fretlox
