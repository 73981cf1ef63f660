// "Fretlox songs": the song queue in a window of its own, beside the
// console (the automatic panel has no room for a list). It draws the queue
// of the core's view state and forwards each edit to one controller call;
// the order, the place and the playing are the core's.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/ViewState.h"

namespace fretlox {

struct QueueActions {
    std::function<void(const std::vector<std::string>& paths)> add;
    std::function<void(int index)> remove;
    std::function<void(int from, int to)> move;
    std::function<void(bool on)> setHomeBetweenSongs;
    std::function<void()> play;
};

class SongQueueWindow : public QWidget {
    Q_OBJECT
public:
    explicit SongQueueWindow(QueueActions actions, QWidget* parent = nullptr);

    // Draws the queue as the core has it; the rest of the state is the console's.
    void render(const ViewState& state);
    // Tests pick the files themselves instead of a person.
    void setFileChooser(std::function<QStringList()> chooser) { chooser_ = std::move(chooser); }

    QListWidget* list;
    QPushButton *addButton, *removeButton, *upButton, *downButton, *playButton;
    QCheckBox* homeBox;
    QLabel* statusLabel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addFiles();
    void removeSelected();
    void moveSelected(int by);
    int selectedRow() const;
    void enableButtons();

    QueueActions actions_;
    std::function<QStringList()> chooser_;
    std::vector<QueueRow> drawn_;
    int drawnPlace_ = -1;
    QueueState drawnState_ = QueueState::Idle;
    bool drawnOnce_ = false;
    // The row to select once the core has moved it.
    int selectAfterDraw_ = -1;
};

}  // namespace fretlox
