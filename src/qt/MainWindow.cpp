#include "qt/MainWindow.h"

#include "qt/Access.h"
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <utility>

#include "core/Messages.h"
#include "import/MelodyImport.h"
#include "qt/Look.h"
#include "qt/SongDialog.h"
#include "qt/ConsoleSettings.h"
#include "qt/Twips.h"

namespace fretlox {
namespace {

// Without a primary screen the layout falls back to 96 dots per inch, where 15 twips make one
// pixel.
double readScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// Returns the pointer with its own type, so a new widget can be named, placed and stored in its
// member in one expression. The parent given to the widget's constructor owns it, not this
// function.
template <typename W>
W* placeNamed(W* widget, const char* name, QRect place) {
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

// The box wraps its text at blanks only: a run without one (a long file
// name, a quoted line of TAB marks) widens it to the screen's edge, and the
// rest is cut off. A zero-width space every few characters lets such a run
// wrap too, before a mark's "<" where there is one ("<TAB>" stays whole);
// where a line fits, nothing changes.
QString wrappableText(const QString& text) {
    constexpr int kLongestRun = 24;  // characters: far narrower than any box
    constexpr int kShortestPiece = 8;
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    int run = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = characters.toNextBoundary();
        if (end < 0) end = text.size();
        const QString character = text.mid(start, end - start);
        if (character.front().isSpace()) {
            run = 0;
        } else if (++run > kLongestRun || (character == "<" && run > kShortestPiece)) {
            out += QChar(0x200B);
            run = 1;
        }
        out += character;
        start = end;
    }
    return out;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dpi_(readScreenDpi()) {
    setObjectName("Form1");
    setWindowTitle("Fretlox");
    SetAccessibleRole(*this, QAccessible::Window);
    setFont(InterfaceFont());
    setFixedSize(twipsToPixels(10230, dpi_), twipsToPixels(8280, dpi_));

    buildPanels();
    buildControls();
    forwardClicks();
    orderTabs();
    exitButton->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QRect MainWindow::place(int left, int top, int width, int height) const {
    return twipsRect(left, top, width, height, dpi_);
}

void MainWindow::buildPanels() {
    // The three panels share one place; start-up gives the other two the
    // automatic panel's left, top and height.
    automaticPanel = placeNamed(new QGroupBox("Automatic Mode", this), "FrameAutomatic", place(120, 120, 9660, 5610));
    manualPanel = placeNamed(new QGroupBox("Manual Mode", this), "FrameManual", place(120, 120, 8070, 5610));
    motorTestingPanel =
        placeNamed(new QGroupBox("Motor Testing Mode", this), "FrameMotor", place(120, 120, 7500, 5610));
    for (QGroupBox* panel : {automaticPanel, manualPanel, motorTestingPanel}) panel->setStyle(panelStyle());

    songDisplay = std::make_unique<SongDisplay>(automaticPanel, dpi_);
    fretboard = std::make_unique<Fretboard>(manualPanel, dpi_);
    // Straight to the controller: a click's lift leaves six calls later.
    for (int fret = 1; fret <= 12; ++fret)
        for (int row = 0; row < 6; ++row)
            connect(fretboard->button(fret, row), &QAbstractButton::clicked, this, [this, fret, row] {
                if (controller_) controller_->fretboardClick(fret, row);
            });
    livePanel = std::make_unique<LiveMidiPanel>(
        this, dpi_, [this](bool on) { forward(&Controller::setLiveMidi, on); },
        [this](const LiveOptions& options) {
            if (controller_) controller_->setLiveOptions(options);
        });
    motorPanel = std::make_unique<MotorPanel>(
        motorTestingPanel, dpi_,
        MotorPanelActions{
            [this](int motor, const QString& steps) { forward(&Controller::motorOn, motor, steps.toStdString()); },
            [this](int motor) { forward(&Controller::motorOff, motor); },
            [this](int motor, bool checked) { forward(&Controller::directionClick, motor, checked); }});
}

void MainWindow::buildControls() {
    exitButton = placeNamed(new QPushButton("&Exit", this), "Command1", place(90, 5880, 1935, 465));
    loadSongButton = placeNamed(new QPushButton("&Load Song", this), "Command7", place(2040, 5880, 1935, 465));
    playSongButton = placeNamed(new QPushButton("&Play Song", this), "PlaySong", place(4080, 5880, 1935, 465));
    stopSongButton = placeNamed(new QPushButton("&Stop Song", this), "Command13", place(6060, 5880, 1935, 465));
    enableMotorsBox = placeNamed(new QCheckBox("Enable &Motors", this), "Check2", place(90, 6405, 1665, 495));
    resetButton = placeNamed(new QPushButton("&Reset", this), "Command2", place(2040, 6405, 1935, 465));
    initializeButton = placeNamed(new QPushButton("&Initialize", this), "Command12", place(4080, 6405, 1935, 465));
    // Free space under "Stop Song", left of the mode options.
    songsButton = placeNamed(new QPushButton("So&ngs\u2026", this), "songsButton", place(6060, 6405, 1935, 465));
    songsButton->setToolTip("The song queue (Ctrl+J)");
    modeOptions = placeNamed(new QWidget(this), "Mode", place(8160, 5880, 3060, 1395));
    SetAccessibleRole(*modeOptions, QAccessible::Grouping);
    modeOptions->setAccessibleName("Mode");
    automaticOption =
        placeNamed(new QRadioButton("Automatic Mode", modeOptions), "Option1", place(120, 120, 1875, 300));
    manualOption = placeNamed(new QRadioButton("Manual Mode", modeOptions), "Option2", place(120, 450, 1875, 300));
    motorTestingOption =
        placeNamed(new QRadioButton("Motor Testing Mode", modeOptions), "Option3", place(120, 825, 1875, 300));
    statusLine = placeNamed(new QLineEdit(this), "Text9", place(105, 7020, 3180, 375));
    statusLine->setReadOnly(true);
    statusLine->setAccessibleName("Status");
    // The player's controls live in the free space right of the status line.
    playerStrip = new PlayerStrip(this, place(3390, 7020, 5700, 375), dpi_,
                                  {[this] { forward(&Controller::pauseSong); },
                                   [this] { forward(&Controller::resumeSong); },
                                   [this](int percent) { forward(&Controller::setTempo, percent); },
                                   [this](bool on) { forward(&Controller::setRepeat, on); }});

    // The message area and the connection line stand where the two credit
    // lines stood; the version is in --version and the history's heading.
    messagePanel = new MessagePanel(this, place(105, 7440, 10035, 450), place(105, 7890, 10035, 345));
    messagePanel->setHeading(QString("Fretlox %1, the console of the guitar-playing robot, built with Qt %2")
                                 .arg(FRETLOX_VERSION, qVersion()));
    connect(messagePanel, &MessagePanel::connectRequested, this, &MainWindow::connectRequested);
}

void MainWindow::forwardClicks() {
    connect(exitButton, &QPushButton::clicked, this, &MainWindow::exitRequested);
    connect(loadSongButton, &QPushButton::clicked, this, [this] { forward(&Controller::loadSong); });
    connect(playSongButton, &QPushButton::clicked, this, [this] { forward(&Controller::playSong); });
    connect(stopSongButton, &QPushButton::clicked, this, [this] { forward(&Controller::stopSong); });
    connect(enableMotorsBox, &QCheckBox::clicked, this,
            [this](bool checked) { forward(&Controller::applyEnableMotors, checked); });
    connect(resetButton, &QPushButton::clicked, this, [this] { forward(&Controller::sendResetPulse); });
    connect(initializeButton, &QPushButton::clicked, this, [this] { forward(&Controller::startHoming); });
    connect(songsButton, &QPushButton::clicked, this, &MainWindow::songsRequested);
    const std::pair<QRadioButton*, Mode> options[] = {
        {automaticOption, Mode::Automatic}, {manualOption, Mode::Manual}, {motorTestingOption, Mode::MotorTesting}};
    for (auto [option, mode] : options)
        connect(option, &QRadioButton::clicked, this, [this, mode = mode](bool checked) {
            if (checked) forward(&Controller::selectMode, mode);
        });
    auto* traffic = new QShortcut(QKeySequence("Ctrl+T"), this);
    connect(traffic, &QShortcut::activated, this, &MainWindow::trafficMonitorRequested);
    auto* robot = new QShortcut(QKeySequence("Ctrl+R"), this);
    connect(robot, &QShortcut::activated, this, &MainWindow::robotViewRequested);
    auto* songs = new QShortcut(QKeySequence("Ctrl+J"), this);
    connect(songs, &QShortcut::activated, this, &MainWindow::songsRequested);
    auto* tab = new QShortcut(QKeySequence("Ctrl+B"), this);
    connect(tab, &QShortcut::activated, this, &MainWindow::tabViewRequested);
    playerStrip->installShortcuts(this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, exitButton, &QPushButton::click);
    // The captions keep their letters; a digit picks the mode, in the
    // options' order, as a click on it would (a disabled one does nothing).
    const std::pair<const char*, QRadioButton*> modeKeys[] = {
        {"Ctrl+1", automaticOption}, {"Ctrl+2", manualOption}, {"Ctrl+3", motorTestingOption}};
    for (auto [keys, option] : modeKeys) {
        auto* key = new QShortcut(QKeySequence(keys), this);
        connect(key, &QShortcut::activated, option, [option = option] {
            if (option->isEnabled() && !option->isChecked()) option->click();
        });
    }
    // The focus is drawn from the start, not only after the first Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void MainWindow::orderTabs() {
    QList<QWidget*> order{exitButton,     loadSongButton,         statusLine, messagePanel->historyButton,
                          messagePanel->connectButton,            enableMotorsBox,
                          resetButton,    initializeButton,       playSongButton,       stopSongButton,
                          songsButton,
                          automaticPanel, automaticOption,        manualOption,         motorTestingOption,
                          songDisplay->titleLine, songDisplay->noteLine, songDisplay->listing,
                          songDisplay->lyricLine};
    for (int m = 1; m <= 4; ++m) {
        const MotorControls& c = motorPanel->motor(m);
        order << c.on << c.off << c.direction << c.steps;
    }
    for (int k = 1; k <= 12; ++k)
        for (int e = 0; e < 6; ++e) order << fretboard->button(k, e);
    order << livePanel->liveBox << livePanel->channelBox << livePanel->transposeBox << livePanel->lateLimitBox;
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// closing() goes out before the event is accepted, so directly connected listeners run while the
// window is still open. They cannot stop the close, since it is accepted whatever they do.
void MainWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

void MainWindow::showBox(const QString& kind, const std::string& text, const std::string& title) {
    const QString t = QString::fromStdString(text), caption = QString::fromStdString(title);
    if (boxHandler_) {
        boxHandler_(kind, t, caption);
        return;
    }
    QMessageBox message(kind == "warning" ? QMessageBox::Warning : QMessageBox::Information, caption,
                        wrappableText(t), QMessageBox::Ok, this);
    // The texts quote file names and song lines: "<b>" in one is no markup.
    message.setTextFormat(Qt::PlainText);
    message.exec();
}

void MainWindow::warn(const std::string& text, const std::string& title) { showBox("warning", text, title); }
void MainWindow::inform(const std::string& text, const std::string& title) { showBox("information", text, title); }

// A song file or a MIDI or karaoke file: the core reads or imports it.
bool MainWindow::askMidiKeepOnce(const std::string& path) {
    ConsoleSettings settings;
    if (!IsMidiFileName(path) || settings.midiKeep()) return true;
    std::optional<MidiKeep> keep;
    if (keepChooser_) {
        keep = keepChooser_();
    } else {
        QMessageBox question(QMessageBox::Question, "Loading a MIDI file",
                             "Most tunes have more notes than the robot can land in time at the tune's own tempo.\n\n"
                             "Keep the tempo and leave out the notes that weigh least in the tune, or keep every "
                             "note and play slower? The console remembers the answer for every MIDI file; "
                             "fretlox-import gives every other choice.",
                             QMessageBox::Cancel, this);
        question.setTextFormat(Qt::PlainText);
        QPushButton* tempo = question.addButton("Keep the &Tempo", QMessageBox::AcceptRole);
        QPushButton* every = question.addButton("Keep Every &Note", QMessageBox::AcceptRole);
        question.setDefaultButton(tempo);
        question.exec();
        if (question.clickedButton() == tempo) keep = MidiKeep::Tempo;
        else if (question.clickedButton() == every) keep = MidiKeep::EveryNote;
    }
    if (!keep) return false;
    settings.setMidiKeep(*keep);
    return true;
}

std::string MainWindow::chooseSongFile() {
    if (songChooser_) {
        const std::string chosen = songChooser_().toStdString();
        return askMidiKeepOnce(chosen) ? chosen : std::string();
    }
    const QStringList files = ChooseSongFiles(this, "Select the song you want to load", false);
    if (files.isEmpty()) return {};
    const std::string chosen = files.front().toStdString();
    return askMidiKeepOnce(chosen) ? chosen : std::string();
}

// Each part is drawn when it differs from what is drawn, and only then
// copied: a tick of a motor test redraws one counter, not the listing.
void MainWindow::render(const ViewState& state) {
    const auto takes = [this, &state](auto ViewState::*field) {
        if (drawnOnce_ && drawn_.*field == state.*field) return false;
        drawn_.*field = state.*field;
        return true;
    };
    showMode(state.mode, takes(&ViewState::mode));
    // A click ticks the box before the core has taken it; a refused one is undone.
    if (enableMotorsBox->isChecked() != state.enableMotors) enableMotorsBox->setChecked(state.enableMotors);
    if (takes(&ViewState::modeOptionsEnabled)) {
        manualOption->setEnabled(state.modeOptionsEnabled);
        motorTestingOption->setEnabled(state.modeOptionsEnabled);
    }
    if (takes(&ViewState::title)) songDisplay->titleLine->setText(QString::fromStdString(state.title));
    const bool newListing = takes(&ViewState::listing) | takes(&ViewState::songsLoaded);
    if (newListing) showListing(state.listing);
    if (takes(&ViewState::markedNote) || newListing) markListingNote(state.markedNote);
    if (takes(&ViewState::songButtonsEnabled)) {
        loadSongButton->setEnabled(state.songButtonsEnabled);
        playSongButton->setEnabled(state.songButtonsEnabled);
    }
    if (takes(&ViewState::player)) playerStrip->showState(state.player);
    if (takes(&ViewState::quickStrokes)) playerStrip->showQuickStrokes(state.quickStrokes);
    if (takes(&ViewState::note)) songDisplay->noteLine->setText(QString::fromStdString(state.note));
    if (takes(&ViewState::lyric)) songDisplay->lyricLine->setText(QString::fromStdString(state.lyric));
    const bool newStatus = takes(&ViewState::status);
    if (takes(&ViewState::statusDetail) || newStatus) showStatus(state);
    if (takes(&ViewState::message) | takes(&ViewState::messages))
        messagePanel->showMessages(state.message, state.messages);
    if (takes(&ViewState::connection)) messagePanel->showConnection(state.connection);
    for (size_t m = 0; m < state.counters.size(); ++m) {
        if (drawnOnce_ && drawn_.counters[m] == state.counters[m]) continue;
        drawn_.counters[m] = state.counters[m];
        motorPanel->showCounter(static_cast<int>(m) + 1, state.counters[m]);
    }
    if (takes(&ViewState::manualPosition))
        fretboard->showPosition(state.manualPosition.fret, state.manualPosition.string);
    livePanel->showOn(state.liveMidi);
    if (takes(&ViewState::live)) livePanel->showLive(QString::fromStdString(state.live));
    drawnOnce_ = true;
}

// The option is set whenever it is not the one checked: a click checks an
// option before the core has taken the mode.
void MainWindow::showMode(Mode mode, bool changed) {
    QRadioButton* option = mode == Mode::Automatic ? automaticOption
                           : mode == Mode::Manual  ? manualOption
                                                   : motorTestingOption;
    if (!option->isChecked()) option->setChecked(true);  // clicked() is not emitted by this
    if (!changed) return;
    automaticPanel->setVisible(mode == Mode::Automatic);
    manualPanel->setVisible(mode == Mode::Manual);
    livePanel->setVisible(mode == Mode::Manual);
    motorTestingPanel->setVisible(mode == Mode::MotorTesting);
    for (QPushButton* b : {playSongButton, loadSongButton, stopSongButton, songsButton})
        b->setVisible(mode == Mode::Automatic);
    // Pause, the tempo and Repeat are the song's; elsewhere they mean nothing.
    playerStrip->setVisible(mode == Mode::Automatic);
}

// Keeps one text block for each line of the listing, which markListingNote relies on when it
// counts blocks. For example "a\r\nb\r\n" becomes "a\nb": two blocks, with no empty third one
// after the last line end.
void MainWindow::showListing(const std::string& text) {
    QPlainTextEdit* box = songDisplay->listing;
    QString lines = QString::fromStdString(text);
    lines.replace("\r\n", "\n");
    if (lines.endsWith('\n')) lines.chop(1);
    box->setPlainText(lines);
    box->moveCursor(QTextCursor::Start);
}

// The note under way shows as a highlighted line, scrolled into view.
void MainWindow::markListingNote(int note) {
    QPlainTextEdit* box = songDisplay->listing;
    QList<QTextEdit::ExtraSelection> marks;
    // Notes count from 1 and blocks from 0, so note 3 is block 2. Zero, a negative number or a
    // note past the last line marks nothing.
    const QTextBlock line = box->document()->findBlockByNumber(note - 1);
    if (note > 0 && line.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(palette().color(QPalette::Highlight).lighter(160));
        // The cursor selects no text; this property is what makes the background fill the whole
        // line.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(line);
        marks.append(mark);
        box->setTextCursor(mark.cursor);
        box->ensureCursorVisible();
    }
    // Stands outside the test on purpose: with no valid note the empty list removes the former
    // mark.
    box->setExtraSelections(marks);
}

// The box is narrower than the longest text ("Waiting for the robot: ..."):
// it shows the start of a long text, and all of it on the tooltip.
void MainWindow::showStatus(const ViewState& state) {
    const QString text = QString::fromStdString(state.status);
    statusLine->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text to its tail.
    statusLine->setCursorPosition(0);
    statusLine->setToolTip(state.statusDetail.empty() ? text
                                                      : text + "\n\n" + QString::fromStdString(state.statusDetail));
}

}  // namespace fretlox
