// The core's composition root: owns the state record, routes reports, timer
// expiries and operator actions to the subsystem that handles each.
#pragma once

#include <cstdint>
#include <string>

#include "core/wire/Context.h"
#include "core/wire/DispatchReport.h"
#include "core/wire/Traffic.h"
#include "core/motion/Homing.h"
#include "core/motion/MotorTest.h"

namespace fretlox {

// Sees every frame that goes out and every report that comes in, with the
// handler it reached; the traffic monitor is one.
class TrafficObserver {
public:
    virtual ~TrafficObserver() = default;
    virtual void frameSent(const CommandFrame& frame, const FrameContext& context) = 0;
    virtual void reportReceived(uint8_t code, ReportRoute route) = 0;
};

class Controller : private ReportHandlers {
public:
    Controller(FrameSink& sink, Timers& timers, Console& console);

    // Sends the seven start-up frames and selects automatic mode. The link is
    // opened before this, so the frames have somewhere to go.
    void startUp();

    ReportRoute onReport(uint8_t code);
    void onTimer(TimerId id);

    // Operator actions, one per control.
    void applyEnableMotors(bool checked);  // Check2
    void sendResetPulse();                 // Command2
    void selectMode(Mode mode);            // Option1..Option3
    void startHoming();                    // Command12
    void loadSong();                       // Command7
    void playSong();                       // PlaySong
    void stopSong();                       // Command13
    void fretboardClick(int column, int element);  // board1..board12
    void motorOn(int motor, const std::string& entryText);  // Command3..Command6
    void motorOff(int motor);                                // Command8..Command11
    void directionClick(int motor, bool checked);            // Check1, 3, 5, 7

    ControllerSnapshot snapshot() const { return state_; }
    void setTrafficObserver(TrafficObserver* observer) { observer_ = observer; }

private:
    class ObservedSink : public FrameSink {
    public:
        explicit ObservedSink(Controller& owner, FrameSink& out) : owner_(owner), out_(out) {}
        void write(const CommandFrame& frame) override;

    private:
        Controller& owner_;
        FrameSink& out_;
    };

    // Sets what the controller is handling for the frames sent meanwhile; a
    // modal box's nested events get their own and the outer one comes back.
    class Handling {
    public:
        Handling(Controller& c, FrameContext context) : c_(c), saved_(c.context_) { c.context_ = context; }
        ~Handling() { c_.context_ = saved_; }
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;

    private:
        Controller& c_;
        FrameContext saved_;
    };

    void OnTick(int motor) override;
    void HomingStage(int code) override;
    void OnMoveReport(int code) override;
    void OnHomingComplete() override;
    void OnLiftDone() override;
    void OnPressDone() override;
    void OnPickerHome() override;

    ControllerState state_;
    ObservedSink sink_;
    Context ctx_;
    MotorTest motorTest_;
    HomingCompletion homingCompletion_;
    TrafficObserver* observer_ = nullptr;
    FrameContext context_;
};

}  // namespace fretlox
