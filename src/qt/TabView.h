// "Fretlox tab": the loaded song as guitar tablature, string 1 on top, each
// note's fret at the time the console foretells for it at the Tempo box's
// tempo. While a song plays it marks the note under way, follows it, and
// draws where the robot is believed to be (and, on the simulated board, where
// it is). A click selects a note; "Play from here" plays the song from it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/ViewState.h"
#include "qt/TabPainter.h"
#include "qt/WakeClock.h"
#include "tab/TabLayout.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace fretlox {

class TabCanvas;

class TabView : public QWidget {
    Q_OBJECT
public:
    explicit TabView(WakeClock& clock = WakeClock::system(), QWidget* parent = nullptr);
    ~TabView() override;

    // A song loaded, or the tempo changed: laid out anew; the selection
    // stays on its note where the song still has it.
    void setTab(const TabInput& input);
    // What the console shows: the note under way and the player's state.
    void render(const ViewState& state);
    // Where the console believes the robot is, and where the board is (a simulated one only).
    using PlaceOf = std::function<std::optional<TabPlace>()>;
    void setPlaces(PlaceOf believed, PlaceOf real);

    const TabLayout& layout() const { return layout_; }
    const TabScale& scale() const { return scale_; }
    const TabRows& rows() const { return rows_; }
    int selectedNote() const { return selected_; }
    void selectNote(int note);
    int zoomStep() const { return zoom_; }
    void zoomBy(int steps);
    // The marks as drawn now: the selection, the note under way, the playhead and the places.
    TabMarks marks() const;
    // The time span the window shows now, from its scroll position.
    std::pair<int64_t, int64_t> visibleMs() const;
    // The text the tooltip shows over this point of the canvas; empty over no note.
    QString hoverTextAt(QPoint canvasPoint) const;
    QWidget* canvas() const;
    // Saves as the name's extension says; false with the reason shown in the window.
    bool saveTo(const QString& path);
    QString noteLine() const;

signals:
    void playFromRequested(int note);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TabCanvas;
    void relayout();
    void updateButtons();
    void follow(int note);
    void moveSelection(int by);
    void askToSave();
    void playFromHere();
    void tick();

    WakeClock& clock_;
    TabInput input_;
    TabLayout layout_;
    TabScale scale_;
    TabRows rows_;
    TabLook look_;
    int zoom_ = kDefaultZoom;
    int selected_ = 0;
    int underWay_ = 0;
    PlayerState player_ = PlayerState::Idle;
    bool playable_ = false;  // "Play Song" would be taken now
    WakeClock::time_point underWaySince_{};
    WakeClock::time_point pausedAt_{};
    bool pausedAtKnown_ = false;
    PlaceOf believed_, real_;
    TabCanvas* canvas_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPushButton* playFromButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    // The playhead's next step, on the console's clock, only while a song
    // plays and the tab is in sight.
    std::unique_ptr<WakeClock::Alarm> frames_;
    void wakeForNextFrame();
    // Only what moved is drawn again: the playhead's strip where it was and
    // where it is, and the spans of the notes that start or stop being under way.
    void updatePlayhead();
    void updateNoteSpan(int note);
    std::optional<int> drawnPlayheadX_;
};

}  // namespace fretlox
