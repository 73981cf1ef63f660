// A frame as the operator types it in the traffic monitor's send line: eight
// whole numbers from 0 to 255, spaces or commas between them. Read whole
// before anything is sent, so a slip of the keys never reaches the board as
// some other frame.
#pragma once

#include <QString>
#include <optional>

#include "core/wire/CommandFrame.h"

namespace fretlox {

// The frame, or nothing with what is wrong in `whyNot`, in the words the
// field shows beside it.
std::optional<CommandFrame> ReadTypedFrame(const QString& text, QString* whyNot);

}  // namespace fretlox
