/*
 * Lays out the message and connection rows as child widgets of the given window and fills them
 * from strings handed in. New messages go through showMessages, which wraps the latest to two
 * lines, passes it to sayMessage to decide on speech, and rebuilds the stored history;
 * showConnection does the like for the connection line. Speech is held back by comparing the shape
 * of a text with shapes already said, so a running count is not read out at each step. The button,
 * a click on the message area and a refresh while the popup is open all lead to openHistory.
 */
#include "qt/MessagePanel.h"

#include "qt/Access.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QShortcut>
#include <QTextLayout>
#include <QVBoxLayout>

namespace fretlox {

QString TwoLinesOf(const QString& text, const QFont& font, int width) {
    // Every wrapped line of every paragraph, and where in the text it starts.
    struct Line {
        QString text;
        qsizetype start;
    };
    std::vector<Line> lines;
    // Start of the current paragraph in the whole text, as QTextLine counts from its own
    // paragraph. For "ab\ncd" the second paragraph begins at 3: two letters and the line end that
    // split removed.
    qsizetype offset = 0;
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const size_t before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width comes first: it settles how many characters the line takes, which
            // textLength then reports.
            line.setLineWidth(width);
            lines.push_back({paragraph.mid(line.textStart(), line.textLength()).trimmed(), offset + line.textStart()});
        }
        layout.endLayout();
        // A paragraph that yields no line still takes a row, so blank lines keep their place and
        // the list is never empty below.
        if (lines.size() == before) lines.push_back({QString(), offset});
        offset += paragraph.size() + 1;
    }
    if (lines.size() == 1) return lines[0].text;
    if (lines.size() == 2) return lines[0].text + '\n' + lines[1].text;
    // Cut: the second line runs on into the rest and ends in "…".
    const QString rest = text.mid(lines[1].start).simplified();
    // The rest has its line ends folded to spaces, so it fits one row and is cut only if too wide:
    // "a\nb\nc" in a wide label gives "a" over "b c".
    return lines[0].text + '\n' + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

MessagePanel::MessagePanel(QWidget* window, QRect messageRow, QRect connectionRow) : QObject(window) {
    const int buttonWidth = 72;
    // Leaves the button's width and a gap of 6. A row from 10 and 500 wide has right() 509: the
    // text ends at 431 and the button covers 438 to 509, hence the + 1 below.
    const QRect text = messageRow.adjusted(0, 0, -buttonWidth - 6, 0);
    messageArea = new TextLabel(window);
    messageArea->setObjectName("Messages");
    messageArea->setGeometry(text);
    messageArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    messageArea->setTextFormat(Qt::PlainText);
    SetAccessibleRole(*messageArea, QAccessible::StatusBar);
    SetAccessibleText(*messageArea, {});
    messageArea->setAccessibleName("Latest message");
    messageArea->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
    messageArea->installEventFilter(this);

    historyButton = new QPushButton("History\u2026", window);
    historyButton->setObjectName("MessageHistory");
    historyButton->setGeometry(messageRow.right() - buttonWidth + 1, messageRow.top(), buttonWidth, 23);
    historyButton->setAccessibleName("Message history");
    historyButton->setToolTip("Every message of this session, whole, the newest last");

    connectionLine = new TextLabel(window);
    connectionLine->setObjectName("Connection");
    connectionLine->setGeometry(connectionRow.adjusted(0, 0, -buttonWidth - 6, 0));
    connectionLine->setTextFormat(Qt::PlainText);
    connectionLine->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    connectionLine->setIndent(3);
    SetAccessibleText(*connectionLine, {});
    connectionLine->setAccessibleName("Robot connection");

    connectButton = new QPushButton("Connect\u2026", window);
    connectButton->setObjectName("Connect");
    connectButton->setGeometry(connectionRow.right() - buttonWidth + 1, connectionRow.top(), buttonWidth, 23);
    connectButton->setAccessibleName("Connect to the robot");
    connectButton->setToolTip("Choose the robot's port (Ctrl+K)");
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+K"), window);
    // The shortcut presses the button rather than emitting the signal itself, so a disabled button
    // also silences the key.
    connect(shortcut, &QShortcut::activated, connectButton, &QPushButton::click);
    connect(connectButton, &QPushButton::clicked, this, &MessagePanel::connectRequested);

    historyPopup = new QFrame(window, Qt::Popup);
    // A popup is a window of its own and does not inherit its parent's font.
    historyPopup->setFont(window->font());
    historyPopup->setObjectName("MessageHistoryPopup");
    historyPopup->setFrameShape(QFrame::Box);
    historyPopup->setAccessibleName("Message history");
    historyText = new QPlainTextEdit(historyPopup);
    historyText->setReadOnly(true);
    historyText->setAccessibleName("Messages, the newest last");
    heading = new QLabel(historyPopup);
    heading->setObjectName("About");
    auto* layout = new QVBoxLayout(historyPopup);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(heading);
    layout->addWidget(historyText);
    heading->setWordWrap(true);
    historyPopup->resize(window->width() - 2 * messageRow.left(), window->height() / 2);
    layout->activate();
    connect(historyButton, &QPushButton::clicked, this, &MessagePanel::openHistory);
}

void MessagePanel::showMessages(const std::string& latest, const std::vector<std::string>& history) {
    const QString text = QString::fromStdString(latest);
    messageArea->setText(TwoLinesOf(text, messageArea->font(), messageArea->width()));
    // Drawn cut to two lines, read whole, and spoken as it comes: a box is
    // not the only way the operator hears what happened. Messages that count
    // (the time left, the seconds waited, the two taking turns while a song
    // waits for the robot) are said once each until the next plain message.
    messageArea->setAccessibleName(text.isEmpty() ? QString("Latest message") : "Latest message: " + text);
    SetAccessibleText(*messageArea, text);
    // An empty message is not spoken and leaves the remembered counting shapes as they were.
    if (!text.isEmpty()) sayMessage(text);
    history_.clear();
    for (const std::string& message : history) history_ << QString::fromStdString(message);
    // Refreshes an open popup in place; this also scrolls it to the newest message and takes the
    // focus back.
    if (historyPopup->isVisible()) openHistory();
}

// A text equal to its shape holds no count: it is spoken even if repeated, and starts the counting
// over. Otherwise each shape is spoken once; a list is kept, not just the last shape, so two
// counting messages that alternate stay quiet after one turn each.
void MessagePanel::sayMessage(const QString& text) {
    const QString shape = ShapeOf(text);
    if (shape == text) {
        countingSaid_.clear();
        Announce(*messageArea);
    } else if (!countingSaid_.contains(shape)) {
        countingSaid_ << shape;
        Announce(*messageArea);
    }
}

void MessagePanel::showConnection(const std::string& text) {
    const QString whole = QString::fromStdString(text);
    const QFontMetrics metrics(connectionLine->font());
    // The 6 pixels make room for the indent of 3 at the left and as much at the right.
    connectionLine->setText(metrics.elidedText(whole, Qt::ElideRight, connectionLine->contentsRect().width() - 6));
    connectionLine->setToolTip(whole);
    // The state in the name: a reader passing the line hears it, and hears it change.
    connectionLine->setAccessibleName("Robot connection: " + whole);
    SetAccessibleText(*connectionLine, whole);
    // Lost, back, another port: said. A count of silent seconds is not a change to say.
    if (const QString shape = ShapeOf(whole); shape != saidConnection_) {
        // Stored even when the text is empty: clearing the line is silent, but a state that
        // returns afterwards is said again.
        saidConnection_ = shape;
        if (!whole.isEmpty()) Announce(*connectionLine);
    }
}

// Over the console's lower half, from the message area up.
void MessagePanel::openHistory() {
    historyText->setPlainText(history_.isEmpty() ? QStringLiteral("No messages yet.") : history_.join("\n\n"));
    historyText->verticalScrollBar()->setValue(historyText->verticalScrollBar()->maximum());
    auto* window = messageArea->window();
    const int height = window->height() / 2;
    // The popup is placed in screen coordinates, so the label's corner is mapped through the
    // window. In a window 600 high with the label at y 400, the popup is 300 high and covers 100
    // to 400.
    const QPoint bottomLeft = window->mapToGlobal(QPoint(messageArea->x(), messageArea->y()));
    historyPopup->setGeometry(bottomLeft.x(), bottomLeft.y() - height, window->width() - 2 * messageArea->x(), height);
    historyPopup->show();
    historyText->setFocus();
}

bool MessagePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == messageArea && event->type() == QEvent::MouseButtonRelease) {
        openHistory();
        // The release is used up here; other events go on to the base class.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fretlox
