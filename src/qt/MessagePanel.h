// Under the status line: the message area (the latest message whole over two
// lines, its history one click away) and the connection line with
// "Connect…". It draws texts the core made; it decides nothing.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

namespace fretlox {

// The first two lines of `text` wrapped at `width` pixels in `font`, the
// second cut with "…" when more follows; line ends in the text start a line.
QString TwoLinesOf(const QString& text, const QFont& font, int width);

class MessagePanel : public QObject {
    Q_OBJECT
public:
    // Places are the window's pixels: the two-line message area and the row
    // of the connection line, each with its button at the right.
    MessagePanel(QWidget* window, QRect messageRow, QRect connectionRow);

    void showMessages(const std::string& latest, const std::vector<std::string>& history);
    void showConnection(const std::string& text);
    // The history's first line: what the program is, its version.
    void setHeading(const QString& text) { heading->setText(text); }
    // Opens the history: every message kept, whole, the newest last.
    void openHistory();

    QLabel* messageArea;
    QPushButton* historyButton;
    QLabel* connectionLine;
    QPushButton* connectButton;
    QFrame* historyPopup;
    QLabel* heading;
    QPlainTextEdit* historyText;

signals:
    void connectRequested();  // "Connect…" or Ctrl+K

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList history_;
    void sayMessage(const QString& text);
    // What was said, its numbers left out: the counting messages since the
    // last plain one, and the connection's last state.
    QStringList countingSaid_;
    QString saidConnection_;
};

}  // namespace fretlox
