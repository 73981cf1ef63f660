// A simulated board that notes, as each selector or carriage frame lands,
// where the presser stands and whether it or the picker still moves: what a
// test of the rule "nothing moves while the presser is down" asserts.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/wire/CommandFrame.h"
#include "sim/Board.h"
#include "sim/SimulatedBoard.h"

namespace fretlox::testing {

// Wraps a simulated board and passes calls through to it, splitting each advance at the landings
// it has queued. receiveBytes queues the selector and carriage frames the model reads, and
// advanceTo takes them off once their time comes and adds a record to seen. That list is not
// emptied here, so a test notes its size before the moves it checks.
class LandingWatch : public Board {
public:
    explicit LandingWatch(const SimulatedBoard::Rates& rates) : model(rates) {}
    struct Seen {
        int motor;
        double presser;
        bool presserGoingDown;
        bool pickerMoving;
    };
    std::vector<FramedBytes> receiveBytes(std::span<const uint8_t> bytes, int64_t atUs) override {
        std::vector<FramedBytes> read = model.receiveBytes(bytes, atUs);
        for (const FramedBytes& f : read)
            if (f.kind == FramedBytes::Kind::Frame && (f.bytes[2] == kSelectSelector || f.bytes[2] == kSelectCarriage))
                landings_.push_back({f.atUs, f.bytes[2] == kSelectSelector ? kSelectorMotor : kCarriageMotor});
        return read;
    }
    std::vector<BoardReport> advanceTo(int64_t atUs) override {
        std::vector<BoardReport> out;
        // A landing exactly at atUs is taken now; later ones wait. With one queued at 5000,
        // advanceTo(8000) runs the model to 4999, asks it about 5000, then runs it to 8000.
        while (!landings_.empty() && landings_.front().first <= atUs) {
            // A copy, since the erase below would leave a reference dangling.
            const auto [at, motor] = landings_.front();
            landings_.erase(landings_.begin());
            const std::vector<BoardReport> before = model.advanceTo(at - 1);
            out.insert(out.end(), before.begin(), before.end());
            const double presser = model.position(kPresserMotor, at);
            // Positions grow downwards, so a moving presser counts as going down if it stands
            // further along 100 ms after the landing.
            seen.push_back({motor, presser,
                            model.motorMoving(kPresserMotor, at) && model.position(kPresserMotor, at + 100000) > presser,
                            model.motorMoving(kPickerMotor, at)});
        }
        const std::vector<BoardReport> rest = model.advanceTo(atUs);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    std::optional<int64_t> nextReportUs() const override { return model.nextReportUs(); }
    int64_t nowUs() const override { return model.nowUs(); }
    double position(int motor, int64_t atUs) const override { return model.position(motor, atUs); }

    SimulatedBoard model;
    std::vector<Seen> seen;

private:
    std::vector<std::pair<int64_t, int>> landings_;
};

}  // namespace fretlox::testing
