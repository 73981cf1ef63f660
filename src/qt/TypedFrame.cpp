#include "qt/TypedFrame.h"

#include <QStringList>

namespace fretlox {
namespace {

constexpr int kFrameBytes = 8;

bool isDigits(const QString& word) {
    if (word.isEmpty()) return false;
    for (const QChar c : word)
        if (c < u'0' || c > u'9') return false;  // ASCII only: other scripts' digits are no byte here
    return true;
}

std::optional<CommandFrame> refuse(QString* whyNot, const QString& why) {
    if (whyNot) *whyNot = why;
    return std::nullopt;
}

}  // namespace

std::optional<CommandFrame> ReadTypedFrame(const QString& text, QString* whyNot) {
    // The words between the separators, and whether a comma stood where a
    // number should: two commas in a row, or one at either end, lose a byte
    // the operator meant to type.
    QStringList words;
    QString word;
    bool numberSinceComma = false, sawComma = false;
    const auto endWord = [&] {
        if (word.isEmpty()) return;
        words << word;
        word.clear();
        numberSinceComma = true;
    };
    for (const QChar c : text) {
        if (c.isSpace() || c == u',') {
            endWord();
            if (c == u',') {
                if (!numberSinceComma) return refuse(whyNot, "A comma with no number before it: type 8 numbers");
                numberSinceComma = false;
                sawComma = true;
            }
            continue;
        }
        word += c;
    }
    endWord();
    if (words.isEmpty()) return refuse(whyNot, "Type the frame's 8 numbers first, for example 31 6 5 2 46 4 1 0");
    if (sawComma && !numberSinceComma) return refuse(whyNot, "A comma with no number after it: type 8 numbers");

    CommandFrame frame{};
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (!isDigits(w)) return refuse(whyNot, QString("'%1' is not a whole number from 0 to 255").arg(w));
        // However many digits: the leading zeros say nothing, and a long
        // number is too large before it could overflow.
        QString digits = w;
        while (digits.size() > 1 && digits.front() == u'0') digits.remove(0, 1);
        const int value = digits.size() > 3 ? 256 : digits.toInt();
        if (value > 255) return refuse(whyNot, QString("%1 is more than 255: each byte is 0 to 255").arg(w));
        if (i < kFrameBytes) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    }
    if (words.size() != kFrameBytes)
        return refuse(whyNot, QString("A frame is 8 numbers, not %1").arg(words.size()));
    return frame;
}

}  // namespace fretlox
