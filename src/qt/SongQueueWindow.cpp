/*
 * Shows the core's song queue as a list and turns buttons, keys and drags into calls of the
 * QueueActions callbacks, any of which may be empty and is tested before its call. An edit does
 * not change the rows itself, except for a drag, which Qt has already carried out in the list. It
 * notes in selectAfterDraw_ which row should be selected afterwards, calls the core, and leaves it
 * to render() to rebuild the list from the view state. render() keeps a copy of what it drew last,
 * so a state with the same queue leaves the list and its selection alone.
 */
#include "qt/SongQueueWindow.h"

#include "qt/Access.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

#include "qt/Look.h"
#include "qt/SongDialog.h"

namespace fretlox {
namespace {

// Rows count from 0 but are shown from 1: index 2 with the title "Waltz" and the length "3:05"
// gives "3. Waltz   3:05" behind the mark or its blanks. A refused row shows its reason in place
// of the length.
QString rowText(const QueueRow& row, int index, bool atPlace) {
    QString text = (atPlace ? QStringLiteral("\u25B6 ") : QStringLiteral("    ")) + QString::number(index + 1) + ". " +
                   QString::fromStdString(row.title);
    if (!row.refusal.empty()) {
        // Its reason on one line (a refusal quotes the file's line under its
        // first), without the sentence that names the file the row names
        // already; the tooltip has the whole text.
        QString reason = QString::fromStdString(row.refusal);
        // The match is greedy up to the last fitting quote on the first line, so a name with
        // quotes in it is removed whole. A refusal worded otherwise does not match and stays
        // complete.
        static const QRegularExpression notLoaded(QStringLiteral("^The song \"[^\n]*\" was not loaded[.:]?\\s*"));
        reason.remove(notLoaded);
        // Done after the removal, because the pattern relies on the line break to keep it from
        // running into the following lines.
        reason.replace('\n', ' ');
        return text + QStringLiteral(": not ready: ") + reason;
    }
    if (!row.length.empty()) text += QStringLiteral("   ") + QString::fromStdString(row.length);
    return text;
}

}  // namespace

// Qt::Window makes this a window of its own even with a parent, which still deletes it. The
// letters marked with & differ across all the controls; a new one needs a letter not yet taken, or
// its key becomes ambiguous.
SongQueueWindow::SongQueueWindow(QueueActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window), actions_(std::move(actions)) {
    setObjectName("SongQueue");
    setWindowTitle("Fretlox songs");
    SetAccessibleRole(*this, QAccessible::Window);
    setFont(InterfaceFont());

    auto* heading = new QLabel("&Songs", this);
    list = new QListWidget(this);
    list->setObjectName("songQueue");
    list->setAccessibleName("Songs");
    heading->setBuddy(list);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);

    addButton = new QPushButton("&Add\u2026", this);
    removeButton = new QPushButton("&Remove", this);
    upButton = new QPushButton("Move &up", this);
    downButton = new QPushButton("Move &down", this);
    homeBox = new QCheckBox("&Home between songs", this);
    homeBox->setObjectName("homeBetweenSongs");
    playButton = new QPushButton("Play &queue", this);
    playButton->setObjectName("playQueue");
    statusLabel = new QLabel(this);
    statusLabel->setObjectName("queueStatus");
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    removeButton->setToolTip("Delete");
    upButton->setToolTip("Ctrl+Up");
    downButton->setToolTip("Ctrl+Down");

    auto* edits = new QHBoxLayout;
    for (QPushButton* b : {addButton, removeButton, upButton, downButton}) edits->addWidget(b);
    edits->addStretch();
    auto* playing = new QHBoxLayout;
    playing->addWidget(homeBox);
    playing->addStretch();
    playing->addWidget(playButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(list, 1);
    layout->addLayout(edits);
    layout->addLayout(playing);
    layout->addWidget(statusLabel);
    resize(560, 380);

    connect(addButton, &QPushButton::clicked, this, &SongQueueWindow::addFiles);
    connect(removeButton, &QPushButton::clicked, this, &SongQueueWindow::removeSelected);
    connect(upButton, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveSelected(+1); });
    // clicked comes only from the user, while toggled would also fire when render() sets the box
    // and would send the core's own value back to it as an edit.
    connect(homeBox, &QCheckBox::clicked, this, [this](bool on) {
        if (actions_.setHomeBetweenSongs) actions_.setHomeBetweenSongs(on);
    });
    connect(playButton, &QPushButton::clicked, this, [this] {
        if (actions_.play) actions_.play();
    });
    connect(list, &QListWidget::itemSelectionChanged, this, &SongQueueWindow::enableButtons);
    // A drop has moved the row in the list already; the core takes the move
    // once the drop is over, and the list is drawn again from its order.
    connect(
        list->model(), &QAbstractItemModel::rowsMoved, this,
        [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
            // Qt gives the target as a position counted before the row was taken out. Dragging row
            // 1 below row 3 reports 4, and the row ends up at 3; dragging row 3 above row 1
            // reports 1, which is already right.
            const int to = row > start ? row - 1 : row;
            selectAfterDraw_ = to;
            // Should the core leave the order as it was, the next render() still redraws and puts
            // the dragged row back.
            drawnOnce_ = false;  // what the list shows is no longer what was drawn
            if (actions_.move) actions_.move(start, to);
        },
        Qt::QueuedConnection);

    const auto key = [this](QKeySequence keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // Delete and Ctrl+Up/Down act on the list's entry, so they are the list's
    // keys: the arrows alone still walk it.
    list->installEventFilter(this);
    enableButtons();
}

// Returning true keeps the key from the list, which would otherwise act on it too. The modifiers
// must match exactly, so Ctrl+Shift+Up goes on to the list.
bool SongQueueWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() == Qt::ControlModifier;
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        removeSelected();
        return true;
    }
    if (ctrl && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        moveSelected(key->key() == Qt::Key_Up ? -1 : +1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The list allows a single selection, so the first entry is the only one; -1 means none.
int SongQueueWindow::selectedRow() const {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

// With no selection the row is -1 and all three go off. In a list of three, row 2 can move up but
// not down, as 2 + 1 is not below 3.
void SongQueueWindow::enableButtons() {
    const int row = selectedRow();
    removeButton->setEnabled(row >= 0);
    upButton->setEnabled(row > 0);
    downButton->setEnabled(row >= 0 && row + 1 < list->count());
}

// Song files and MIDI or karaoke files, several at once, from the folder the
// song dialog opens on.
void SongQueueWindow::addFiles() {
    QStringList files;
    if (chooser_) {
        files = chooser_();
    } else {
        files = ChooseSongFiles(this, "Add songs to the queue", true);
    }
    if (files.isEmpty() || !actions_.add) return;
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(file.toStdString());
    // The count before the call is the index of the first row appended: with 3 rows it is 3. It is
    // set first, so that a render() from within the call finds it.
    selectAfterDraw_ = list->count();
    actions_.add(paths);
}

void SongQueueWindow::removeSelected() {
    const int row = selectedRow();
    if (row < 0 || !actions_.remove) return;
    // The row that moves up into the gap is selected, or the new last one: removing row 2 of 3
    // gives min(2, 1) = 1. Removing the only row gives -1, no wish.
    selectAfterDraw_ = std::min(row, list->count() - 2);
    actions_.remove(row);
}

// The keys arrive here even while the buttons are disabled, so the range is checked again. The row
// needs its own check: with none selected, moving down gives -1 + 1 = 0, which looks like a valid
// target.
void SongQueueWindow::moveSelected(int by) {
    const int row = selectedRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= list->count() || !actions_.move) return;
    selectAfterDraw_ = to;
    actions_.move(row, to);
}

void SongQueueWindow::render(const ViewState& state) {
    if (homeBox->isChecked() != state.homeBetweenSongs) homeBox->setChecked(state.homeBetweenSongs);
    statusLabel->setText(QString::fromStdString(state.queueStatus));
    // The queue plays where songs play, and not over a song already under way.
    playButton->setEnabled(state.queueState == QueueState::Idle && !state.queue.empty() &&
                           state.mode == Mode::Automatic && state.player == PlayerState::Idle);
    playButton->setToolTip(state.mode == Mode::Automatic ? QString() : QStringLiteral("Plays in Automatic Mode"));
    // drawnOnce_ forces the first drawing, when an empty idle queue could equal the initial
    // members. Returning here leaves selectAfterDraw_ pending until a changed queue arrives.
    const bool same = drawnOnce_ && drawn_ == state.queue && drawnPlace_ == state.queuePlace &&
                      drawnState_ == state.queueState;
    if (same) return;
    // Read before clear(), which drops the selection.
    const int keep = selectAfterDraw_ >= 0 ? selectAfterDraw_ : selectedRow();
    selectAfterDraw_ = -1;
    drawn_ = state.queue;
    drawnPlace_ = state.queuePlace;
    drawnState_ = state.queueState;
    drawnOnce_ = true;
    // Clearing and selecting would each run enableButtons() on a half-built list; with the signals
    // blocked it has to be called by hand at the end.
    const QSignalBlocker quiet(list);
    list->clear();
    for (size_t i = 0; i < state.queue.size(); ++i) {
        const QueueRow& row = state.queue[i];
        const int index = static_cast<int>(i);
        auto* item = new QListWidgetItem(rowText(row, index, index == state.queuePlace), list);
        item->setToolTip(QString::fromStdString(row.refusal.empty() ? row.file.path : row.refusal));
        if (!row.refusal.empty()) item->setForeground(QColor(160, 0, 0));
        // The mark in the text shows the place even while the queue is idle; bold is added only
        // when it is not.
        if (index == state.queuePlace && state.queueState != QueueState::Idle) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
    }
    // The wished row may not exist, for instance when the core added nothing; then no row is
    // selected.
    if (keep >= 0 && keep < list->count()) list->setCurrentRow(keep);
    enableButtons();
}

}  // namespace fretlox
